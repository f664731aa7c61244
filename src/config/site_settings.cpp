/*
 * Mirrors the site_settings table in a map and answers typed reads from it. New fills the map
 * through Reload before handing the object out. After that, Set and Reset hold write_mu_ across
 * both the SQL statement and the map change, taking mu_ exclusively just for the latter, while
 * readers share mu_. The switch getters go through GetBool, which falls back to a default given by
 * the caller or held in defaults_.
 */
#include "config/site_settings.h"

#include <charconv>

#include "base/log.h"
#include "config/config.h"
#include "db/querier.h"

namespace lv::config {

// Matching is exact: "yes", "tRUE", " true" and an empty string give nullopt, which GetBool turns
// into its default.
std::optional<bool> ParseBool(const std::string& text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return std::nullopt;
}

SettingDefaults DefaultsFrom(const Config& cfg) {
  return {.audit_enabled = cfg.audit.enabled, .cookie_secure = cfg.server.cookie_secure};
}

Result<std::unique_ptr<SiteSettings>> SiteSettings::New(db::Querier& db, SettingDefaults defaults) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SiteSettings> s(new SiteSettings(db, defaults));
  if (auto ok = s->Reload(); !ok) return Fail(ok.error());
  return s;
}

Result<void> SiteSettings::Reload() {
  auto rows = db_.Exec("SELECT key, value FROM site_settings");
  if (!rows) return Fail(rows.error());
  // Locked after the query, so readers never wait on the database. Rows are merged into the map,
  // which is enough because New calls this on an empty one.
  std::unique_lock lock(mu_);
  for (const auto& row : *rows) data_[row[0].c_str()] = row[1].c_str();
  return {};
}

std::map<std::string, std::string> SiteSettings::All() const {
  std::shared_lock lock(mu_);
  // The copy is complete before the lock is released, so the caller gets a consistent snapshot.
  return data_;
}

std::string SiteSettings::Get(const std::string& key, const std::string& default_val) const {
  std::shared_lock lock(mu_);
  auto it = data_.find(key);
  return it == data_.end() ? default_val : it->second;
}

bool SiteSettings::GetBool(const std::string& key, bool default_val) const {
  std::shared_lock lock(mu_);
  auto it = data_.find(key);
  if (it == data_.end()) return default_val;
  return ParseBool(it->second).value_or(default_val);
}

Result<void> SiteSettings::Set(const std::string& key, const std::string& value) {
  // Taken before the statement and always ahead of mu_. Without it, two writes of one key could
  // reach the table in one order and the map in the other.
  std::lock_guard write(write_mu_);
  auto res = db_.Exec(
      "INSERT INTO site_settings (key, value) VALUES ($1, $2) "
      "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
      db::Args(key, value));
  if (!res) {
    log::Printf("[SiteSettings] Set FAIL key={} value={} err={}", key, value,
                res.error().message());
    return Fail(res.error());
  }
  std::string old;
  bool existed = false;
  {
    // The old value is copied out under the lock for the log line, which is written after readers
    // are let in again.
    std::unique_lock lock(mu_);
    auto it = data_.find(key);
    if (it != data_.end()) {
      old = it->second;
      existed = true;
    }
    data_[key] = value;
  }
  log::Printf("[SiteSettings] Set OK key={} old={} new={} existed={} rows={}", key, log::Quote(old),
              log::Quote(value), existed, res->affected_rows());
  return {};
}

Result<void> SiteSettings::Reset(const std::string& key) {
  std::lock_guard write(write_mu_);
  auto res = db_.Exec("DELETE FROM site_settings WHERE key = $1", db::Args(key));
  if (!res) {
    log::Printf("[SiteSettings] Reset FAIL key={} err={}", key, res.error().message());
    return Fail(res.error());
  }
  {
    std::unique_lock lock(mu_);
    // Resetting a key that has no row also succeeds: the DELETE affects zero rows and erase does
    // nothing.
    data_.erase(key);
  }
  log::Printf("[SiteSettings] Reset OK key={} rows={}", key, res->affected_rows());
  return {};
}

Result<void> SiteSettings::SetBool(const std::string& key, bool value) {
  return Set(key, value ? "true" : "false");
}

bool SiteSettings::IsAuditEnabled() const {
  return GetBool("audit.enabled", defaults_.audit_enabled);
}

bool SiteSettings::IsAuditTypeEnabled(const std::string& audit_type, bool default_val) const {
  // "avatar" reads "audit.avatar_audit". The fallback is the caller's, not defaults_.
  return GetBool("audit." + audit_type + "_audit", default_val);
}

SiteInfoDefaults SiteSettings::SiteInfo() const {
  std::shared_lock lock(mu_);
  // Looks in data_ directly because Get would lock mu_ again on this thread, which
  // std::shared_mutex does not allow. The single lock also makes all the values come from one
  // moment.
  auto get = [&](const char* key, const char* def) {
    auto it = data_.find(key);
    return it == data_.end() ? std::string(def) : it->second;
  };
  return SiteInfoDefaults{
      .SiteName = get("site.name", "Tessel"),
      .SiteTagline = get("site.tagline", "下一代开发者社区"),
      .ContactEmail = get("site.contact_email", "contact@lumenvale.local"),
      .Framework = get("site.framework", "Framework: Keelforge"),
      .CopyrightStart = get("site.copyright_start", "2024"),
      .OperatorName = get("site.operator_name", ""),
      .ICPNumber = get("site.icp_number", ""),
      .ICPLicense = get("site.icp_license", ""),
      .PoliceNumber = get("site.police_number", ""),
      .WenWangWen = get("site.wenwangwen", ""),
      .AlgorithmFiling = get("site.algorithm_filing", ""),
      .PrivacyURL = get("site.privacy_url", ""),
      .TermsURL = get("site.terms_url", ""),
  };
}

bool SiteSettings::CookieSecure() const {
  return GetBool("site.cookie_secure", defaults_.cookie_secure);
}
bool SiteSettings::IsRegistrationEnabled() const { return GetBool("registration.enabled", true); }
bool SiteSettings::ShowGuidelinesModal() const {
  return GetBool("registration.show_guidelines", true);
}
bool SiteSettings::ForceGuidelines() const {
  return GetBool("registration.force_guidelines", true);
}
bool SiteSettings::IsMaintenanceEnabled() const { return GetBool("maintenance.enabled", false); }
std::string SiteSettings::ThemeName() const { return Get("site.theme", kDefaultThemeName); }

std::string SiteSettings::PasswordStrength() const {
  std::string v = Get("password.strength", "medium");
  if (v == "low" || v == "medium" || v == "high" || v == "very_high") return v;
  return "medium";
}

int SiteSettings::GuidelinesTimer() const {
  std::string v = Get("registration.guidelines_timer", "60");
  int n = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be a number: "90" gives 90, while "90s", " 90", "+90", "0", an empty value
  // or one too large for int gives 60.
  if (ec != std::errc() || ptr != v.data() + v.size() || n <= 0) return 60;
  return n;
}

}  // namespace lv::config
