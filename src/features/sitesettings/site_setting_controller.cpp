/*
 * Serves the administration of the site settings: the tab pages, and a JSON API that reads, stores
 * and resets values. Keys sent for a write or a reset are looked up in a catalogue built once from
 * the configuration, and a value is checked against its key's kind before it reaches the settings
 * store. Themes take their own path: the generic write hands them to the theme switch, which
 * checks the themes on disk and lets one switch run at a time, while the reset and boolean
 * handlers refuse them.
 */
#include "features/sitesettings/site_setting_controller.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "http/answer.h"
#include "http/binding.h"
#include "theme/theme_info.h"

namespace lv::sitesettings {
namespace {

using nlohmann::json;

constexpr char kSettingsCSS[] = "/admin/static/css/site-settings.css";

struct SettingRequest {
  std::string key;
  std::string value;
};

struct ThemeRequest {
  std::string theme;
};

// The value is not required here, so an empty text gets as far as CheckValue, which judges it by
// the setting's kind.
const auto& SettingSchema() {
  static const auto schema = http::Schema<SettingRequest>()
                                 .Text("key", &SettingRequest::key, http::Rules().Required())
                                 .Text("value", &SettingRequest::value);
  return schema;
}

// Reads the same request as SettingSchema but insists on a value, since a switch has no empty
// state.
const auto& BoolSchema() {
  static const auto schema = http::Schema<SettingRequest>()
                                 .Text("key", &SettingRequest::key, http::Rules().Required())
                                 .Text("value", &SettingRequest::value, http::Rules().Required());
  return schema;
}

const auto& ThemeSchema() {
  static const auto schema =
      http::Schema<ThemeRequest>().Text("theme", &ThemeRequest::theme, http::Rules().Required());
  return schema;
}

// Each switch is the stored value or, without one, the configuration's. GetSettings and
// GetBoolSetting both use this, so they cannot disagree about the fallback.
json AuditSwitches(const config::SiteSettings& s, const config::AuditConfig& d) {
  return {{"enabled", s.GetBool("audit.enabled", d.enabled)},
          {"username_audit", s.GetBool("audit.username_audit", d.username_audit)},
          {"avatar_audit", s.GetBool("audit.avatar_audit", d.avatar_audit)},
          {"bio_audit", s.GetBool("audit.bio_audit", d.bio_audit)}};
}

// `dir` is the field a client sends back to choose a theme; ThemeExists compares nothing else.
json ThemeJSON(const theme::ThemeInfo& t) {
  return {{"dir", t.Dir},         {"name", t.Name},     {"display_name", t.DisplayName},
          {"version", t.Version}, {"author", t.Author}, {"description", t.Description}};
}

}  // namespace

// The catalogue copies its defaults from `cfg` here, so they stay fixed for the controller's
// lifetime.
SiteSettingController::SiteSettingController(config::SiteSettings& settings,
                                             const config::Config& cfg, std::string templates_dir)
    : settings_(settings),
      service_(settings),
      cfg_(cfg),
      templates_dir_(std::move(templates_dir)),
      catalog_(SettingCatalog(cfg)) {}

// Null means the key is unknown. Otherwise the pointer leads into `catalog_`, so it holds only
// while that vector is left unchanged.
const SettingSpec* SiteSettingController::Find(const std::string& key) const {
  for (const auto& spec : catalog_) {
    if (spec.key == key) return &spec;
  }
  return nullptr;
}

// False has two meanings, a missing theme and a list that could not be read; `listed` tells them
// apart. It is written on every call and must not be null.
bool SiteSettingController::ThemeExists(const std::string& dir, bool* listed) const {
  auto themes = theme::DiscoverThemes(templates_dir_);
  *listed = themes.has_value();
  if (!themes) return false;
  for (const auto& t : *themes) {
    if (t.Dir == dir) return true;
  }
  return false;
}

// On a refusal the 400 answer has already been written, so a caller that gets nullopt must return
// without answering again. Otherwise the result is the form to store, which can differ from what
// was sent: booleans become "true" or "false".
std::optional<std::string> SiteSettingController::Checked(http::Context& ctx,
                                                          const std::string& key,
                                                          const std::string& value) {
  const SettingSpec* spec = Find(key);
  if (!spec) {
    http::AbortWithError(ctx, 400, ErrUnknownSetting.message());
    return std::nullopt;
  }
  auto checked = CheckValue(*spec, value);
  if (!checked) {
    http::AbortWithError(ctx, 400, checked.error().message());
    return std::nullopt;
  }
  return *checked;
}

// `tab` names both the template and the highlighted entry: "brand" renders
// admin/site-settings/brand.html. It goes into the path unchecked, so pass fixed names from the
// code and never request text.
void SiteSettingController::SettingsPage(http::Context& ctx, const char* tab, const char* title,
                                         const char* script) {
  ctx.HTML(200, std::string("admin/site-settings/") + tab + ".html",
           common::BuildAdminPageData(ctx, {{"Title", title},
                                            {"ExtraCSS", kSettingsCSS},
                                            {"ExtraJS", script},
                                            {"ActiveSetting", tab}}));
}

void SiteSettingController::SiteSettingsPage(http::Context& ctx) {
  // A permanent redirect, which browsers may remember; giving this address a page of its own later
  // would not reach them at once.
  ctx.Redirect(301, "/admin/settings/brand");
}
void SiteSettingController::BrandPage(http::Context& ctx) {
  SettingsPage(ctx, "brand", "站点设置 - 品牌与合规", "/admin/static/js/site-settings.js");
}
void SiteSettingController::SecurityPage(http::Context& ctx) {
  SettingsPage(ctx, "security", "站点设置 - 安全与维护", "/admin/static/js/site-settings.js");
}
void SiteSettingController::RegistrationPage(http::Context& ctx) {
  SettingsPage(ctx, "registration", "站点设置 - 注册策略", "/admin/static/js/site-settings.js");
}
void SiteSettingController::ContentPage(http::Context& ctx) {
  SettingsPage(ctx, "content", "站点设置 - 审核与内容", "/admin/static/js/site-settings.js");
}
void SiteSettingController::ThemePage(http::Context& ctx) {
  SettingsPage(ctx, "theme", "站点设置 - 外观主题", "/admin/static/js/site-settings-theme.js");
}

// `all` holds the stored values and `defaults` the catalogue's, so a client can tell a setting
// that was changed from one left alone. `audit` holds the switches with the fallback already
// applied.
void SiteSettingController::GetSettings(http::Context& ctx) {
  json all = json::object();
  for (const auto& [key, value] : settings_.All()) all[key] = value;
  json audit = AuditSwitches(settings_, cfg_.audit);
  json defaults = json::object();
  for (const auto& spec : catalog_) defaults[spec.key] = spec.default_value;
  // Doubled braces print as single ones. The counts and switches are read before the moves into
  // the answer below, which leave `all` and `audit` without their contents.
  log::Printf(
      "[GetSettings] all={} keys audit={{Enabled:{} UsernameAudit:{} AvatarAudit:{} BioAudit:{}}}",
      all.size(), audit["enabled"].get<bool>(), audit["username_audit"].get<bool>(),
      audit["avatar_audit"].get<bool>(), audit["bio_audit"].get<bool>());
  // The test has to come first: indexing a missing key would insert a null into `all`, and reading
  // that as a string would throw.
  if (all.contains("registration.enabled")) {
    log::Printf("[GetSettings] registration.enabled={}",
                log::Quote(all["registration.enabled"].get<std::string>()));
  }
  http::OkData(ctx, {{"all", std::move(all)},
                     {"audit", std::move(audit)},
                     {"defaults", std::move(defaults)}});
}

void SiteSettingController::UpdateSetting(http::Context& ctx) {
  auto req = http::BindJSON(ctx, SettingSchema());
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  // Storing a theme's name without loading it would leave the pages on the
  // old templates and the next start on templates nobody tried.
  if (const SettingSpec* spec = Find(req->key); spec && spec->kind == SettingKind::kTheme) {
    return SwitchTheme(ctx, req->value);
  }
  // An unknown key has a null spec, passes the theme test above and is refused here.
  auto value = Checked(ctx, req->key, req->value);
  if (!value) return;
  // The checked form is stored, not the text of the request.
  if (auto ok = settings_.Set(req->key, *value); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "保存失败", "SiteSettings");
  }
  http::OkMessage(ctx, "设置已更新");
}

void SiteSettingController::ResetSetting(http::Context& ctx) {
  const std::string key = ctx.QueryOr("key", "");
  if (key.empty()) return http::AbortWithError(ctx, 400, "缺少 key 参数");
  // A reset carries no value, so it is enough that the catalogue knows the key.
  if (!Find(key)) return http::AbortWithError(ctx, 400, ErrUnknownSetting.message());
  if (key == "site.theme") {
    // The theme goes back through a switch, so the templates follow.
    return http::AbortWithError(ctx, 400, "请在外观主题中切换主题");
  }
  if (auto ok = settings_.Reset(key); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "保存失败", "SiteSettings");
  }
  http::OkMessage(ctx, "已恢复默认值");
}

// Stores the parsed boolean rather than the text sent. The kind test comes before parsing, so
// "true" cannot end up in a text or number setting through this route.
void SiteSettingController::UpdateBoolSetting(http::Context& ctx) {
  auto req = http::BindJSON(ctx, BoolSchema());
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  const SettingSpec* spec = Find(req->key);
  if (!spec) return http::AbortWithError(ctx, 400, ErrUnknownSetting.message());
  if (spec->kind != SettingKind::kBool) return http::AbortWithError(ctx, 400, "该设置项不是开关");
  auto parsed = config::ParseBool(req->value);
  if (!parsed) return http::AbortWithError(ctx, 400, "值必须为 true 或 false");
  if (auto ok = settings_.SetBool(req->key, *parsed); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "保存失败", "SiteSettings");
  }
  http::OkMessage(ctx, "设置已更新");
}

void SiteSettingController::GetBoolSetting(http::Context& ctx) {
  const std::string key = ctx.QueryOr("key", "");
  if (key.empty()) return http::AbortWithError(ctx, 400, "缺少 key 参数");
  // A missing or unparsable `default` counts as false.
  const bool fallback = config::ParseBool(ctx.QueryOr("default", "")).value_or(false);
  json audit = AuditSwitches(settings_, cfg_.audit);
  bool value = fallback;
  // For these four keys the caller's `default` has no effect. With nothing stored and `bio_audit`
  // false in the configuration, asking for "audit.bio_audit" with default=true still answers
  // false.
  if (key == "audit.enabled") value = audit["enabled"];
  if (key == "audit.username_audit") value = audit["username_audit"];
  if (key == "audit.avatar_audit") value = audit["avatar_audit"];
  if (key == "audit.bio_audit") value = audit["bio_audit"];
  http::OkData(ctx, {{"value", value}});
}

void SiteSettingController::GetThemes(http::Context& ctx) {
  auto themes = theme::DiscoverThemes(templates_dir_);
  if (!themes) return http::AbortWithError(ctx, 500, "读取主题列表失败");
  json list = json::array();
  for (const auto& t : *themes) list.push_back(ThemeJSON(t));
  std::string current = settings_.Get("site.theme", "");
  // A missing and an empty stored name are both reported as this theme, so `current` is never
  // empty.
  if (current.empty()) current = "Tessel-2026";
  http::OkData(ctx, {{"themes", std::move(list)}, {"current", current}});
}

void SiteSettingController::UpdateTheme(http::Context& ctx) {
  auto req = http::BindJSON(ctx, ThemeSchema());
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  SwitchTheme(ctx, req->theme);
}

// Reached from both UpdateTheme and UpdateSetting, and writes the answer itself on every path, so
// callers return right after it.
void SiteSettingController::SwitchTheme(http::Context& ctx, const std::string& theme) {
  // A path-like name is never a theme, listed or not.
  if (!theme::IsThemeDirName(theme)) return http::AbortWithError(ctx, 400, "主题不存在");
  bool listed = false;
  const bool exists = ThemeExists(theme, &listed);
  // This must come before the test of `exists`, which is also false when the list could not be
  // read; the other way round, a server failure would be answered as an unknown theme.
  if (!listed) return http::AbortWithError(ctx, 500, "读取主题列表失败");
  if (!exists) return http::AbortWithError(ctx, 400, "主题不存在");
  // Held across the whole of UpdateTheme, so two administrators switching together cannot mix one
  // theme's stored name with the other's reload. The checks above run outside the lock and do not
  // hold up a switch in progress.
  std::lock_guard one_at_a_time(switching_);
  if (auto ok = service_.UpdateTheme(theme, reload_); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "主题切换失败", "SiteSettings");
  }
  http::OkMessage(ctx, "主题已切换");
}

}  // namespace lv::sitesettings
