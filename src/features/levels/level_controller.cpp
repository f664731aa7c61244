#include "features/levels/level_controller.h"

#include <nlohmann/json.hpp>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "features/levels/level_service.h"
#include "http/answer.h"
#include "model/levels.h"

namespace lv::levels {

void LevelController::CheckIn(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto outcome = levels_.CheckIn(user.uid);
  if (!outcome) return common::AnswerError(ctx, outcome.error(), {}, "签到失败", "Level");
  // The authentication guard of this very request checks in first, so a
  // client calling this first thing in the day learns it from the guard.
  bool by_guard = ctx.GetAs<bool>(common::kCheckedInNow).value_or(false);
  auto info = levels_.GetLevel(static_cast<std::int64_t>(user.uid));
  http::OkData(ctx, {{"checked_in", outcome->checked_in || by_guard},
                     {"exp", outcome->exp},
                     {"level", info ? info->level : 0},
                     {"level_up", outcome->leveled_up}});
}

void LevelController::GetLevel(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto info = levels_.GetLevel(static_cast<std::int64_t>(user.uid));
  if (!info) return common::AnswerError(ctx, info.error(), {}, "获取失败", "Level");
  http::OkData(ctx, {{"level", info->level}, {"exp", info->exp}, {"checked_in", info->checked_in}});
}

}  // namespace lv::levels
