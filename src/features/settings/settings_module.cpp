/*
 * Connects the settings controller to the services other modules own and binds its methods to
 * their addresses. Page requests go through the page guard and API requests through the member
 * guard, with a further rate limit on the two routes that take a password. The controller keeps
 * references to the services and the routes are bound to this module's controller, so the services
 * must outlive the module and the module must outlive the router's use of it.
 */
#include "features/settings/settings_module.h"

#include "db/pool.h"
#include "middleware/rate_limiter.h"
#include "middleware/route_guards.h"

namespace lv::settings {

// The designated initializers must follow the order in which SettingsServices declares its fields.
// All of those are references, so leaving one out does not compile. The struct itself is
// temporary; the controller copies the references out of it.
SettingsModule::SettingsModule(const features::Core& core, accounts::AccountsModule& accounts,
                               levels::LevelsModule& levels,
                               notifications::NotificationsModule& notifications,
                               energy::EnergyModule& energy, uploads::UploadsModule& uploads,
                               audit::AuditModule& audit)
    : core_(core),
      controller_(SettingsServices{.db = core.db,
                                   .auth = accounts.auth(),
                                   .users = accounts.users(),
                                   .audits = audit.service(),
                                   .avatars = uploads.avatars(),
                                   .energy = energy.service(),
                                   .levels = levels.service(),
                                   .notifications = notifications.service(),
                                   .sessions = core.sessions,
                                   .cfg = core.config}) {}

void SettingsModule::Routes(http::Router& router) {
  using http::Bind;
  auto pages = core_.guards.Pages(router, "/");
  // A temporary redirect, so browsers do not hold on to the profile tab as the permanent target.
  pages.GET("/settings", {[](http::Context& c) { c.Redirect(302, "/settings/profile"); }});
  pages.GET("/settings/:tab", {Bind(controller_, &SettingsController::SettingsPage)});

  auto api = core_.guards.MemberAPI(router, "/api/settings");
  api.PUT("/profile", {Bind(controller_, &SettingsController::UpdateProfile)});
  api.POST("/avatar", uploads::PictureUploadBody(),
           {Bind(controller_, &SettingsController::UploadAvatar)});
  api.GET("/audit-status", {Bind(controller_, &SettingsController::AuditStatus)});
  // Password checks are slow on purpose; a guessing client is stopped early.
  auto sensitive = middleware::SensitiveRateLimit(core_.rate_limiter);
  // The limiter stands before the handler in the list, so a throttled request never gets to the
  // password check.
  api.PUT("/password", {sensitive, Bind(controller_, &SettingsController::ChangePassword)});
  api.POST("/delete-account", {sensitive, Bind(controller_, &SettingsController::DeleteAccount)});
  api.GET("/sessions", {Bind(controller_, &SettingsController::ListSessions)});
  api.DELETE("/sessions/:sid", {Bind(controller_, &SettingsController::DestroySession)});
  api.POST("/sessions/destroy-others",
           {Bind(controller_, &SettingsController::DestroyOtherSessions)});
  api.PUT("/sessions/:sid/remark", {Bind(controller_, &SettingsController::UpdateSessionRemark)});
  api.GET("/notify-prefs", {Bind(controller_, &SettingsController::GetNotifyPrefs)});
  api.PUT("/notify-prefs", {Bind(controller_, &SettingsController::UpdateNotifyPref)});
}

}  // namespace lv::settings
