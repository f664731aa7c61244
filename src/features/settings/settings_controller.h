// The member's settings: the pages, one tab each under /settings/:tab in
// one frame, and the API of the tabs that live here (login sessions and
// notification switches). Each other tab's data is loaded by its page
// script from the feature that owns it.
#pragma once

#include <set>
#include <string>

#include "features/settings/profile_change.h"
#include "http/context.h"

namespace lv::accounts {
class AuthService;
class UserRepo;
}  // namespace lv::accounts
namespace lv::audit {
class AuditService;
}
namespace lv::config {
struct Config;
}
namespace lv::energy {
class EnergyService;
}
namespace lv::levels {
class LevelService;
}
namespace lv::notifications {
class NotificationService;
}
namespace lv::session {
class Manager;
}
namespace lv::uploads {
class AvatarService;
}

namespace lv::settings {

// What the settings act on, each owned by its feature.
struct SettingsServices {
  db::Querier& db;
  accounts::AuthService& auth;
  accounts::UserRepo& users;
  audit::AuditService& audits;
  uploads::AvatarService& avatars;
  energy::EnergyService& energy;
  levels::LevelService& levels;
  notifications::NotificationService& notifications;
  session::Manager& sessions;
  const config::Config& cfg;
};

class SettingsController {
 public:
  explicit SettingsController(const SettingsServices& services)
      : auth_(services.auth),
        users_(services.users),
        audits_(services.audits),
        avatars_(services.avatars),
        energy_(services.energy),
        levels_(services.levels),
        notifications_(services.notifications),
        sessions_(services.sessions),
        cfg_(services.cfg),
        profile_change_(services.db, services.auth, services.audits, services.energy,
                        services.levels) {}

  // GET /settings/:tab: visitors go to the login page; a tab that is not
  // offered answers 404 "页面不存在".
  void SettingsPage(http::Context& ctx);

  // Profile and account (settings_account.cpp). Members below the
  // administrators submit name, signature and avatar for review; staff
  // change them directly. A rename after the free first one costs energy.
  void UpdateProfile(http::Context& ctx);  // PUT /api/settings/profile
  void UploadAvatar(http::Context& ctx);   // POST /api/settings/avatar
  void ChangePassword(http::Context& ctx); // PUT /api/settings/password
  void DeleteAccount(http::Context& ctx);  // POST /api/settings/delete-account
  void AuditStatus(http::Context& ctx);    // GET /api/settings/audit-status

  // The member's login sessions. Devices are named by their handle
  // (session::SessionHandle), never by a session id.
  void ListSessions(http::Context& ctx);          // GET /api/settings/sessions
  void DestroySession(http::Context& ctx);        // DELETE /api/settings/sessions/:sid
  void DestroyOtherSessions(http::Context& ctx);  // POST /api/settings/sessions/destroy-others
  void UpdateSessionRemark(http::Context& ctx);   // PUT /api/settings/sessions/:sid/remark

  void GetNotifyPrefs(http::Context& ctx);    // GET /api/settings/notify-prefs
  void UpdateNotifyPref(http::Context& ctx);  // PUT /api/settings/notify-prefs

 private:
  accounts::AuthService& auth_;
  accounts::UserRepo& users_;
  audit::AuditService& audits_;
  uploads::AvatarService& avatars_;
  energy::EnergyService& energy_;
  levels::LevelService& levels_;
  notifications::NotificationService& notifications_;
  session::Manager& sessions_;
  const config::Config& cfg_;
  ProfileChange profile_change_;
};

// The tabs with a page so far.
const std::set<std::string>& OfferedSettingsTabs();

}  // namespace lv::settings
