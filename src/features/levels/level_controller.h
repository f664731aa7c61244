// The member's level and the explicit check-in.
#pragma once

#include "http/context.h"

namespace lv::levels {
class LevelService;
}

namespace lv::levels {

class LevelController {
 public:
  explicit LevelController(LevelService& levels) : levels_(levels) {}

  // POST /api/level/checkin: {"checked_in", "exp", "level", "level_up"}.
  // checked_in is true when this request made today's check-in, by the
  // guard's automatic check-in or by this call.
  void CheckIn(http::Context& ctx);
  // GET /api/level/info: {"level", "exp", "checked_in"}.
  void GetLevel(http::Context& ctx);

 private:
  LevelService& levels_;
};

}  // namespace lv::levels
