/*
 * Lists the site settings that exist, with the kind and a value for each, and checks a new value
 * by its kind. CheckValue returns the text in the form to be used, which can differ from the
 * input, so callers should go on with the result and not with what they passed in.
 */
#include "features/sitesettings/setting_catalog.h"

#include <charconv>

#include "config/config.h"
#include "config/site_settings.h"
#include "http/binding.h"

namespace lv::sitesettings {

const Error ErrUnknownSetting("未知的设置项");

namespace {

constexpr std::size_t kMaxTextChars = 200;
constexpr std::size_t kMaxURLChars = 500;
constexpr std::size_t kMaxLongTextChars = 100'000;
// The refusal text for whole numbers in CheckValue spells this limit out, so the two change
// together.
constexpr long kMaxPositiveInt = 86'400;

// Gives the same two spellings that CheckValue returns for a boolean.
const char* Bool(bool b) { return b ? "true" : "false"; }

Result<std::string> Limited(const std::string& value, std::size_t max_chars) {
  // The limit itself is allowed: with 200, a text of 200 characters passes unchanged and one of
  // 201 is refused.
  if (http::CharCount(value) > max_chars) {
    return Fail("内容过长（最多 " + std::to_string(max_chars) + " 个字符）");
  }
  return value;
}

// Exactly four ASCII digits, so an empty value, "24" and full-width digits all fail.
bool IsYear(const std::string& v) {
  return v.size() == 4 && v.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Built anew on each call. The cookie setting and the four audit switches take their value from
// cfg as it is at that moment; the other rows are fixed here.
std::vector<SettingSpec> SettingCatalog(const config::Config& cfg) {
  using K = SettingKind;
  return {
      {"site.name", K::kText, "Tessel"},
      {"site.tagline", K::kText, "下一代开发者社区"},
      {"site.contact_email", K::kEmail, "contact@lumenvale.local"},
      {"site.framework", K::kText, "Framework: Keelforge"},
      {"site.copyright_start", K::kYear, "2024"},
      {"site.operator_name", K::kText, ""},
      {"site.icp_number", K::kText, ""},
      {"site.icp_license", K::kText, ""},
      {"site.police_number", K::kText, ""},
      {"site.wenwangwen", K::kText, ""},
      {"site.algorithm_filing", K::kText, ""},
      {"site.privacy_url", K::kURL, ""},
      {"site.terms_url", K::kURL, ""},
      {"site.cookie_secure", K::kBool, Bool(cfg.server.cookie_secure)},
      {"site.theme", K::kTheme, "Tessel-2026"},
      {"site.guidelines", K::kLongText, ""},
      {"registration.enabled", K::kBool, "true"},
      {"registration.show_guidelines", K::kBool, "true"},
      {"registration.force_guidelines", K::kBool, "true"},
      {"registration.guidelines_timer", K::kPositiveInt, "60"},
      {"password.strength", K::kStrength, "medium"},
      {"maintenance.enabled", K::kBool, "false"},
      {"audit.enabled", K::kBool, Bool(cfg.audit.enabled)},
      {"audit.username_audit", K::kBool, Bool(cfg.audit.username_audit)},
      {"audit.avatar_audit", K::kBool, Bool(cfg.audit.avatar_audit)},
      {"audit.bio_audit", K::kBool, Bool(cfg.audit.bio_audit)},
  };
}

Result<std::string> CheckValue(const SettingSpec& spec, const std::string& value) {
  switch (spec.kind) {
    case SettingKind::kText:
    case SettingKind::kTheme:
      return Limited(value, kMaxTextChars);
    case SettingKind::kLongText:
      return Limited(value, kMaxLongTextChars);
    case SettingKind::kURL:
      // Empty is allowed, and so is a path on this site such as "/terms". A value like
      // "//host/terms" also starts with a slash, but browsers read it as another host, so it is
      // refused.
      if (!value.empty() && !value.starts_with("https://") && !value.starts_with("http://") &&
          !(value.starts_with("/") && !value.starts_with("//"))) {
        return Fail("链接需以 http://、https:// 或 / 开头");
      }
      return Limited(value, kMaxURLChars);
    case SettingKind::kEmail:
      if (!value.empty() && !http::IsEmail(value)) return Fail("邮箱格式不正确");
      return value;
    case SettingKind::kYear:
      if (!IsYear(value)) return Fail("请输入四位年份");
      return value;
    case SettingKind::kBool: {
      // Whatever spelling ParseBool accepts is reduced to "true" or "false", so that later readers
      // meet only these two.
      auto parsed = config::ParseBool(value);
      if (!parsed) return Fail("值必须为 true 或 false");
      return std::string(*parsed ? "true" : "false");
    }
    case SettingKind::kPositiveInt: {
      long n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // Overflow sets ec, and trailing text leaves end short of the last character, so "60s" is
      // refused. A leading space or plus sign fails as well.
      if (ec != std::errc() || end != value.data() + value.size() || n < 1 ||
          n > kMaxPositiveInt) {
        return Fail("请输入 1 到 86400 之间的整数");
      }
      // Written back from the number, which drops leading zeros: "060" becomes "60".
      return std::to_string(n);
    }
    case SettingKind::kStrength:
      if (value != "low" && value != "medium" && value != "high" && value != "very_high") {
        return Fail("密码强度只能是 low、medium、high 或 very_high");
      }
      return value;
  }
  // The switch has no default, so this is reached only by a kind that none of the cases handles.
  return Fail(ErrUnknownSetting);
}

}  // namespace lv::sitesettings
