#include "features/settings/settings_module.h"

#include "middleware/route_guards.h"

namespace lv::settings {

SettingsModule::SettingsModule(const features::Core& core, accounts::AccountsModule& accounts,
                               levels::LevelsModule& levels,
                               notifications::NotificationsModule& notifications)
    : core_(core),
      controller_(accounts.users(), levels.service(), notifications.service(), core.sessions,
                  core.config) {}

void SettingsModule::Routes(http::Router& router) {
  using http::Bind;
  auto pages = core_.guards.Pages(router, "/");
  pages.GET("/settings", {[](http::Context& c) { c.Redirect(302, "/settings/profile"); }});
  pages.GET("/settings/:tab", {Bind(controller_, &SettingsController::SettingsPage)});

  auto api = core_.guards.MemberAPI(router, "/api/settings");
  api.GET("/sessions", {Bind(controller_, &SettingsController::ListSessions)});
  api.DELETE("/sessions/:sid", {Bind(controller_, &SettingsController::DestroySession)});
  api.POST("/sessions/destroy-others",
           {Bind(controller_, &SettingsController::DestroyOtherSessions)});
  api.PUT("/sessions/:sid/remark", {Bind(controller_, &SettingsController::UpdateSessionRemark)});
  api.GET("/notify-prefs", {Bind(controller_, &SettingsController::GetNotifyPrefs)});
  api.PUT("/notify-prefs", {Bind(controller_, &SettingsController::UpdateNotifyPref)});
}

}  // namespace lv::settings
