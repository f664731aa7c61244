// The use-case layer of the site administration over the settings store.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/error.h"
#include "config/site_settings.h"

namespace lv::config {

// Switches the active theme without a restart: loads the named theme's
// templates; on failure the old template set stays.
using ThemeReloader = std::function<Result<void>(const std::string& theme)>;

// Defaults of the moderation switches, from the configuration's audit section.
struct AuditDefaults {
  bool Enabled = false;
  bool UsernameAudit = false;
  bool AvatarAudit = false;
  bool BioAudit = false;
};

// The effective moderation switches.
struct AuditSettings {
  bool enabled = false;
  bool username_audit = false;
  bool avatar_audit = false;
  bool bio_audit = false;
};

class SiteSettingService {
 public:
  explicit SiteSettingService(SettingsStore& store) : store_(store) {}

  std::map<std::string, std::string> GetSettings() const { return store_.All(); }
  [[nodiscard]] Result<void> UpdateSetting(const std::string& key, const std::string& value) {
    return store_.Set(key, value);
  }
  [[nodiscard]] Result<void> UpdateBoolSetting(const std::string& key, bool value) {
    return store_.SetBool(key, value);
  }
  bool GetBool(const std::string& key, bool default_val) const {
    return store_.GetBool(key, default_val);
  }
  bool GetBoolSetting(const std::string& key, bool default_val) const {
    return store_.GetBool(key, default_val);
  }
  AuditSettings GetAuditSettings(const AuditDefaults& defaults) const;

  // Loads the theme (when a reloader is given), then stores its name: a
  // theme whose templates do not load is never stored, so the next start
  // cannot fail on it. When the write fails after the load, the previous
  // theme is loaded back, so the templates in use match the stored name.
  // Returns the load's or the write's error. Callers run one switch at a
  // time.
  [[nodiscard]] Result<void> UpdateTheme(const std::string& theme_name,
                                         const ThemeReloader& reload);

 private:
  SettingsStore& store_;
};

}  // namespace lv::config
