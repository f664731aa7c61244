#include "features/settings/settings_module.h"

#include "middleware/route_guards.h"

namespace lv::settings {

SettingsModule::SettingsModule(const features::Core& core, accounts::AccountsModule& accounts,
                               levels::LevelsModule& levels)
    : core_(core), controller_(accounts.users(), levels.service()) {}

void SettingsModule::Routes(http::Router& router) {
  using http::Bind;
  auto pages = core_.guards.Pages(router, "/");
  pages.GET("/settings", {[](http::Context& c) { c.Redirect(302, "/settings/profile"); }});
  pages.GET("/settings/:tab", {Bind(controller_, &SettingsController::SettingsPage)});
}

}  // namespace lv::settings
