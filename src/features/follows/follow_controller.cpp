/*
 * Turns HTTP requests about follows into FollowService calls and JSON answers. Each handler first
 * parses the target uid from the path and answers 400 if it is unusable. The read handlers then
 * accept a visitor as viewer 0, while Toggle insists on a signed-in user. Service errors go
 * through common::AnswerError, which gets an error-to-status table only from Toggle.
 */
#include "features/follows/follow_controller.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/request_params.h"
#include "features/follows/follow_service.h"
#include "http/answer.h"

namespace lv::follows {
namespace {

constexpr char kBadUID[] = "无效的用户ID";

// The parsed id is unsigned but the service takes signed ids. 9223372036854775807 passes, while
// 9223372036854775808 would turn negative in the cast and is refused here.
std::optional<std::int64_t> TargetUID(const http::Context& ctx) {
  auto uid = common::ParseUIDParam(ctx, "uid");
  if (!uid || *uid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*uid);
}

// Returns 0 for a visitor, which the service receives as the viewer id.
std::int64_t ViewerOf(const http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  return user.ok ? static_cast<std::int64_t>(user.uid) : 0;
}

}  // namespace

void FollowController::GetStatus(http::Context& ctx) {
  auto target = TargetUID(ctx);
  if (!target) return http::AbortWithError(ctx, 400, kBadUID);
  auto status = follows_.GetStatus(ViewerOf(ctx), *target);
  if (!status) return common::AnswerError(ctx, status.error(), {}, "查询失败", "Follow");
  http::OkData(ctx, *status);
}

// Shared by both lists; `followers` picks the service call. Page and page_size default to 1 and 20
// when absent, and no range is enforced here.
void FollowController::List(http::Context& ctx, bool followers) {
  auto target = TargetUID(ctx);
  if (!target) return http::AbortWithError(ctx, 400, kBadUID);
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto viewer = ViewerOf(ctx);
  auto result = followers ? follows_.ListFollowers(*target, viewer, page, page_size)
                          : follows_.ListFollowing(*target, viewer, page, page_size);
  if (!result) return common::AnswerError(ctx, result.error(), {}, "查询失败", "Follow");
  http::OkData(ctx, *result);
}

void FollowController::Followers(http::Context& ctx) { List(ctx, true); }
void FollowController::Following(http::Context& ctx) { List(ctx, false); }

// The sign-in check comes first, so a visitor gets 401 even with a bad uid. ViewerOf is not used,
// because its 0 would pass for a member id.
void FollowController::Toggle(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto target = TargetUID(ctx);
  if (!target) return http::AbortWithError(ctx, 400, kBadUID);
  auto viewer = static_cast<std::int64_t>(user.uid);
  auto following = follows_.Toggle(viewer, *target);
  // Following oneself answers 400 and an unknown target 404.
  if (!following) {
    return common::AnswerError(ctx, following.error(),
                               {{ErrFollowSelf, 400}, {ErrFollowUserNotFound, 404}}, "操作失败",
                               "Follow");
  }
  // The toggle has already succeeded, so these follow-up reads must not turn the answer into an
  // error: a failed status becomes null and a failed count becomes 0. Both are read afterwards to
  // reflect the new state.
  auto status = follows_.GetStatus(viewer, *target);
  nlohmann::json data = {{"is_following", *following},
                         {"status", status ? nlohmann::json(*status) : nlohmann::json(nullptr)},
                         {"followers_count", follows_.FollowersCount(*target).value_or(0)}};
  http::OkData(ctx, data);
}

}  // namespace lv::follows
