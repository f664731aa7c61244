/*
 * Builds the settings controller from the shared core and maps its handlers to routes. Pages and
 * API calls both end in that one controller, so they share its catalogue and its theme lock.
 */
#include "features/sitesettings/sitesettings_module.h"

#include "middleware/auth.h"
#include "middleware/route_guards.h"

namespace lv::sitesettings {

// Passes no templates directory, so the controller uses its default, "templates". core is kept by
// reference and must outlive the module.
SiteSettingsModule::SiteSettingsModule(const features::Core& core)
    : core_(core), controller_(core.settings, core.config) {}

void SiteSettingsModule::Routes(http::Router& router) {
  using http::Bind;
  using C = SiteSettingController;
  auto pages = core_.guards.AdminPages(router, "/admin");
  // The page group is not given a role, so each page route has to list owner itself; the API group
  // below takes the role once for its routes.
  auto owner = middleware::RequirePageRole("owner");
  pages.GET("/site-settings", {owner, Bind(controller_, &C::SiteSettingsPage)});
  pages.GET("/settings/brand", {owner, Bind(controller_, &C::BrandPage)});
  pages.GET("/settings/security", {owner, Bind(controller_, &C::SecurityPage)});
  pages.GET("/settings/registration", {owner, Bind(controller_, &C::RegistrationPage)});
  pages.GET("/settings/content", {owner, Bind(controller_, &C::ContentPage)});
  pages.GET("/settings/theme", {owner, Bind(controller_, &C::ThemePage)});

  auto api = core_.guards.AdminAPI(router, "/api/admin/site-settings", "owner");
  api.GET("", {Bind(controller_, &C::GetSettings)});
  api.PUT("", {Bind(controller_, &C::UpdateSetting)});
  api.DELETE("", {Bind(controller_, &C::ResetSetting)});
  api.PUT("/bool", {Bind(controller_, &C::UpdateBoolSetting)});
  api.GET("/bool", {Bind(controller_, &C::GetBoolSetting)});
  api.GET("/themes", {Bind(controller_, &C::GetThemes)});
  api.PUT("/theme", {Bind(controller_, &C::UpdateTheme)});
}

}  // namespace lv::sitesettings
