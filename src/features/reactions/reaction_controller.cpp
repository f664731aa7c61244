/*
 * Answers the like and dislike buttons and the query for a reader's own reaction. The two toggles
 * share one path that differs in the service call and the name of the reply's first key. Each
 * successful answer also carries the post's current counts, read in a separate call after the main
 * work.
 */
#include "features/reactions/reaction_controller.h"

#include <nlohmann/json.hpp>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/request_params.h"
#include "features/posts/post_errors.h"
#include "features/reactions/reaction_service.h"
#include "http/answer.h"

namespace lv::reactions {
namespace {

constexpr char kBadPostID[] = "无效的文章ID";

}  // namespace

// Sign-in is checked before the id, so a visitor with a malformed id gets 401, not 400.
void ReactionController::Toggle(http::Context& ctx, bool like) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  auto uid = static_cast<std::int64_t>(user.uid);
  auto on = like ? reactions_.ToggleLike(uid, *post_id) : reactions_.ToggleDislike(uid, *post_id);
  if (!on) {
    return common::AnswerError(ctx, on.error(), {{posts::ErrPostNotFound, 404, "文章不存在"}},
                               "操作失败", "Reaction");
  }
  // The toggle has succeeded by now, so a failed count must not turn the answer into an error; the
  // counts then show as 0.
  ReactionCounts counts = reactions_.GetPostCounts(*post_id).value_or(ReactionCounts{});
  http::OkData(ctx, {{like ? "liked" : "disliked", *on},
                     {"likes_count", counts.likes},
                     {"dislikes_count", counts.dislikes}});
}

void ReactionController::ToggleLike(http::Context& ctx) { Toggle(ctx, true); }
void ReactionController::ToggleDislike(http::Context& ctx) { Toggle(ctx, false); }

void ReactionController::GetReaction(http::Context& ctx) {
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  // Stays as it is for visitors, who skip the lookup but still get the counts.
  std::string reaction = kReactionNone;
  if (common::SignedInUser user = common::CurrentUser(ctx); user.ok) {
    auto mine = reactions_.GetReaction(static_cast<std::int64_t>(user.uid), *post_id);
    // Unlike the counts, a failed lookup is reported: answering "none" would show a member's
    // existing reaction as absent.
    if (!mine) return common::AnswerError(ctx, mine.error(), {}, "查询失败", "Reaction");
    reaction = *mine;
  }
  ReactionCounts counts = reactions_.GetPostCounts(*post_id).value_or(ReactionCounts{});
  http::OkData(
      ctx,
      {{"reaction", reaction}, {"likes_count", counts.likes}, {"dislikes_count", counts.dislikes}});
}

}  // namespace lv::reactions
