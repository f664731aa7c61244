// The member's settings pages, one tab each under /settings/:tab, sharing
// one frame. Each tab's own data is loaded by its page script from the
// feature that owns it.
#pragma once

#include <set>
#include <string>

#include "http/context.h"

namespace lv::accounts {
class UserRepo;
}
namespace lv::levels {
class LevelService;
}

namespace lv::settings {

class SettingsController {
 public:
  SettingsController(accounts::UserRepo& users, levels::LevelService& levels)
      : users_(users), levels_(levels) {}

  // GET /settings/:tab: visitors go to the login page; a tab that is not
  // offered answers 404 "页面不存在".
  void SettingsPage(http::Context& ctx);

 private:
  accounts::UserRepo& users_;
  levels::LevelService& levels_;
};

// The tabs with a page so far.
const std::set<std::string>& OfferedSettingsTabs();

}  // namespace lv::settings
