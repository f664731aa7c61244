// The owner's site settings: five back-office pages (shells whose scripts
// use the API) and the API that reads and writes the settings and switches
// the theme while the server runs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/site_setting_service.h"
#include "features/sitesettings/setting_catalog.h"
#include "http/context.h"

namespace lv::config {
struct Config;
}  // namespace lv::config

namespace lv::sitesettings {

// Loads and installs a theme's templates and asset versions.
using ThemeReloader = std::function<Result<void>(const std::string& theme)>;

class SiteSettingController {
 public:
  SiteSettingController(config::SiteSettings& settings, const config::Config& cfg,
                        std::string templates_dir = "templates");

  // Set once after start-up, before requests are served.
  void SetThemeReloader(ThemeReloader reload) { reload_ = std::move(reload); }

  void SiteSettingsPage(http::Context& ctx);  // GET /admin/site-settings: 301 to brand
  void BrandPage(http::Context& ctx);
  void SecurityPage(http::Context& ctx);
  void RegistrationPage(http::Context& ctx);
  void ContentPage(http::Context& ctx);
  void ThemePage(http::Context& ctx);

  void GetSettings(http::Context& ctx);        // GET /api/admin/site-settings
  void UpdateSetting(http::Context& ctx);      // PUT /api/admin/site-settings
  void ResetSetting(http::Context& ctx);       // DELETE /api/admin/site-settings?key=
  void UpdateBoolSetting(http::Context& ctx);  // PUT /api/admin/site-settings/bool
  void GetBoolSetting(http::Context& ctx);     // GET /api/admin/site-settings/bool
  void GetThemes(http::Context& ctx);          // GET /api/admin/site-settings/themes
  void UpdateTheme(http::Context& ctx);        // PUT /api/admin/site-settings/theme

 private:
  void SettingsPage(http::Context& ctx, const char* tab, const char* title, const char* script);
  const SettingSpec* Find(const std::string& key) const;
  // The value to store for key, checked; answers the refusal otherwise.
  std::optional<std::string> Checked(http::Context& ctx, const std::string& key,
                                     const std::string& value);
  bool ThemeExists(const std::string& dir, bool* listed) const;
  // Both ways of setting `site.theme` come here: the theme is checked
  // against the ones on disk and loaded before its name is stored.
  void SwitchTheme(http::Context& ctx, const std::string& theme);

  config::SiteSettings& settings_;
  config::SiteSettingService service_;
  const config::Config& cfg_;
  const std::string templates_dir_;
  const std::vector<SettingSpec> catalog_;
  ThemeReloader reload_;
  // One theme switch at a time, so the installed templates always match
  // the stored theme.
  std::mutex switching_;
};

}  // namespace lv::sitesettings
