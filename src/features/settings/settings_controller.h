// The member's settings: the pages, one tab each under /settings/:tab in
// one frame, and the API of the tabs that live here (login sessions and
// notification switches). Each other tab's data is loaded by its page
// script from the feature that owns it.
#pragma once

#include <set>
#include <string>

#include "http/context.h"

namespace lv::accounts {
class UserRepo;
}
namespace lv::config {
struct Config;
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

namespace lv::settings {

class SettingsController {
 public:
  SettingsController(accounts::UserRepo& users, levels::LevelService& levels,
                     notifications::NotificationService& notifications,
                     session::Manager& sessions, const config::Config& cfg)
      : users_(users),
        levels_(levels),
        notifications_(notifications),
        sessions_(sessions),
        cfg_(cfg) {}

  // GET /settings/:tab: visitors go to the login page; a tab that is not
  // offered answers 404 "页面不存在".
  void SettingsPage(http::Context& ctx);

  // The member's login sessions. Devices are named by their handle
  // (session::SessionHandle), never by a session id.
  void ListSessions(http::Context& ctx);          // GET /api/settings/sessions
  void DestroySession(http::Context& ctx);        // DELETE /api/settings/sessions/:sid
  void DestroyOtherSessions(http::Context& ctx);  // POST /api/settings/sessions/destroy-others
  void UpdateSessionRemark(http::Context& ctx);   // PUT /api/settings/sessions/:sid/remark

  void GetNotifyPrefs(http::Context& ctx);    // GET /api/settings/notify-prefs
  void UpdateNotifyPref(http::Context& ctx);  // PUT /api/settings/notify-prefs

 private:
  accounts::UserRepo& users_;
  levels::LevelService& levels_;
  notifications::NotificationService& notifications_;
  session::Manager& sessions_;
  const config::Config& cfg_;
};

// The tabs with a page so far.
const std::set<std::string>& OfferedSettingsTabs();

}  // namespace lv::settings
