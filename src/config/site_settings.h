// Settings that staff change while the site runs, stored as text key/value
// rows in `site_settings` and mirrored in memory.
//
// Reads never touch the database: they take the read lock on the mirror.
// Writes go to the database first and update the mirror only on success, so
// a failed write leaves the old value visible. Writes are serialised among
// themselves so the mirror and the table always agree. Each process has its
// own mirror, loaded once at start-up; rows changed in the database by
// anyone else are seen after the next restart.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "base/error.h"

namespace lv::db {
class Querier;
}

namespace lv::config {

struct Config;

// The moderation switches, as the audit service needs them.
class AuditSwitchChecker {
 public:
  virtual ~AuditSwitchChecker() = default;
  virtual bool IsAuditEnabled() const = 0;
  // `audit_type` is "username", "avatar" or "bio".
  virtual bool IsAuditTypeEnabled(const std::string& audit_type, bool default_val) const = 0;
};

// Generic access, as the site-settings service needs it.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::map<std::string, std::string> All() const = 0;
  virtual std::string Get(const std::string& key, const std::string& default_val) const = 0;
  virtual bool GetBool(const std::string& key, bool default_val) const = 0;
  [[nodiscard]] virtual Result<void> Set(const std::string& key, const std::string& value) = 0;
  [[nodiscard]] virtual Result<void> SetBool(const std::string& key, bool value) = 0;
};

// The thirteen site identity values.
struct SiteInfoDefaults {
  std::string SiteName, SiteTagline, ContactEmail, Framework, CopyrightStart, OperatorName,
      ICPNumber, ICPLicense, PoliceNumber, WenWangWen, AlgorithmFiling, PrivacyURL, TermsURL;
};

// "1", "t", "T", "TRUE", "true", "True" and the matching false forms.
std::optional<bool> ParseBool(const std::string& text);

// The configuration's answers for switches the site settings may override.
struct SettingDefaults {
  bool audit_enabled = false;
  bool cookie_secure = false;
};
SettingDefaults DefaultsFrom(const Config& cfg);

class SiteSettings final : public AuditSwitchChecker, public SettingsStore {
 public:
  // Creates the store over `db` and loads every row; a switch without a row
  // answers from `defaults`.
  [[nodiscard]] static Result<std::unique_ptr<SiteSettings>> New(db::Querier& db,
                                                                 SettingDefaults defaults = {});

  std::map<std::string, std::string> All() const override;
  // The stored value when the key is present (even when empty), else default.
  std::string Get(const std::string& key, const std::string& default_val) const override;
  // The stored value when present and parseable as a boolean, else default.
  bool GetBool(const std::string& key, bool default_val) const override;
  Result<void> Set(const std::string& key, const std::string& value) override;
  Result<void> SetBool(const std::string& key, bool value) override;
  // Removes the stored value, so every reader falls back to its default.
  [[nodiscard]] Result<void> Reset(const std::string& key);

  bool IsAuditEnabled() const override;
  bool IsAuditTypeEnabled(const std::string& audit_type, bool default_val) const override;

  SiteInfoDefaults SiteInfo() const;
  bool CookieSecure() const;
  bool IsRegistrationEnabled() const;
  bool ShowGuidelinesModal() const;
  bool ForceGuidelines() const;
  // "low", "medium", "high" or "very_high"; anything else reads as "medium".
  std::string PasswordStrength() const;
  // A positive whole number of seconds; 60 when unset or invalid.
  int GuidelinesTimer() const;
  bool IsMaintenanceEnabled() const;
  std::string ThemeName() const;

 private:
  SiteSettings(db::Querier& db, SettingDefaults defaults) : db_(db), defaults_(defaults) {}
  [[nodiscard]] Result<void> Reload();

  db::Querier& db_;
  const SettingDefaults defaults_;
  std::mutex write_mu_;  // serialises Set: statement and mirror update together
  mutable std::shared_mutex mu_;
  std::map<std::string, std::string> data_;  // guarded by mu_
};

inline constexpr const char* kDefaultThemeName = "Tessel-2026";

}  // namespace lv::config
