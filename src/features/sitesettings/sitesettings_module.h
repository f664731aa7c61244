// The owner's site settings and theme switching.
#pragma once

#include "features/core.h"
#include "features/sitesettings/site_setting_controller.h"
#include "http/router.h"

namespace lv::sitesettings {

class SiteSettingsModule {
 public:
  explicit SiteSettingsModule(const features::Core& core);
  void Routes(http::Router& router);

  // The running server's theme switch, set after start-up.
  void SetThemeReloader(ThemeReloader reload) { controller_.SetThemeReloader(std::move(reload)); }

 private:
  const features::Core& core_;
  SiteSettingController controller_;
};

}  // namespace lv::sitesettings
