#include "features/settings/settings_module.h"

#include "middleware/route_guards.h"

namespace lv::settings {

SettingsModule::SettingsModule(const features::Core& core, accounts::AccountsModule& accounts,
                               levels::LevelsModule& levels)
    : core_(core), controller_(accounts.users(), levels.service()) {}

void SettingsModule::Routes(http::Router& router) {
  using http::Bind;
  auto pages = core_.guards.Pages(router, "/");
  // The profile tab is the settings' front page once it is offered.
  pages.GET("/settings", {[](http::Context& c) {
              c.Redirect(302, OfferedSettingsTabs().contains("profile") ? "/settings/profile"
                                                                        : "/settings/energy");
            }});
  pages.GET("/settings/:tab", {Bind(controller_, &SettingsController::SettingsPage)});
}

}  // namespace lv::settings
