/*
 * Serves the admin post list and the moderation actions on single posts. Each action parses the
 * path id, binds a body where it needs one, calls the post service and hands the outcome to
 * Answer, which picks the success message, an expected refusal or a general failure. Input
 * problems are answered with 400 before the service is called. Approve has one extra step between
 * the service call and the answer: it stores the tags that came with the approval.
 */
#include "features/posts/admin_post_controller.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/post_status.h"
#include "common/request_params.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_service.h"
#include "features/posts/tag_service.h"
#include "http/answer.h"
#include "http/binding.h"

namespace lv::posts {
namespace {

using nlohmann::json;

// The body of rejecting or locking a post.
struct ReasonRequest {
  // Reject and Lock use it as the text handed to the post service.
  std::string reason;
};

// Shared by Reject and Lock, so the two accept the same reasons; a missing one or one over the 500
// limit fails the binding. The schema is built once, on first use.
const http::Schema<ReasonRequest>& ReasonSchema() {
  using R = ReasonRequest;
  static const auto schema =
      http::Schema<R>().Text("reason", &R::reason, http::Rules().Required().MaxLen(500));
  return schema;
}

// The schema in Pin only requires the field to be present; the permitted values are checked there
// by hand.
struct PinRequest {
  std::string pin_type;
};

// Answers the outcome of one moderation action: success with `done`, an
// expected refusal by `refusals`, anything else 500 `failed`.
void Answer(http::Context& ctx, const Result<void>& outcome,
            std::initializer_list<common::ErrorAnswer> refusals, const char* failed,
            const char* done) {
  // The outcome carries no value, so callers whose service call returns one must reduce it to
  // Result<void> first, as Approve does.
  if (outcome) return http::OkMessage(ctx, done);
  // Every action may find the post written since it was read.
  if (outcome.error().Is(ErrPostChanged)) {
    // Handled ahead of the caller's refusals, so the actions need not list it, and a conflict
    // answers 409 rather than the 400 used for the refusals they do list.
    return common::AnswerError(ctx, outcome.error(), {{ErrPostChanged, 409}}, failed, "AdminPost");
  }
  common::AnswerError(ctx, outcome.error(), refusals, failed, "AdminPost");
}

}  // namespace

void AdminPostController::PostsPage(http::Context& ctx) {
  std::string keyword = ctx.QueryOr("keyword", "");
  std::string status = ctx.QueryOr("status", "");
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto result = posts_.ListAdmin(keyword, status, page, page_size);
  // A failed load still renders the list template with status 200, but with only a title and an
  // error message: the template gets no posts, paging or filter values in that case.
  if (!result) {
    ctx.HTML(
        200, "admin/posts/index.html",
        common::BuildAdminPageData(ctx, {{"Title", "内容管理"}, {"Error", "加载帖子列表失败"}}));
    return;
  }
  std::int64_t total_pages = common::TotalPages(result->total, page_size);
  common::PageLinks links = common::LinksFor(page, total_pages);
  // The keyword and status go back to the template as they were received, next to the results they
  // produced.
  json data = {{"Title", "内容管理"},
               {"Posts", result->posts},
               {"Total", result->total},
               {"Page", page},
               {"TotalPages", total_pages},
               {"PrevPage", links.prev},
               {"NextPage", links.next},
               {"Keyword", keyword},
               {"Status", status},
               {"StatusNames", common::PostStatusNamesJSON()},
               {"ExtraCSS", "/admin/static/css/posts.css"}};
  ctx.HTML(200, "admin/posts/index.html", common::BuildAdminPageData(ctx, std::move(data)));
}

void AdminPostController::Approve(http::Context& ctx) {
  auto id = common::PathID(ctx);
  // Returning here keeps an invalid id away from the service; the other actions begin the same
  // way.
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  // The result has two layers: the outer one tells whether the approval succeeded, the inner one
  // whether there are tags to store.
  auto approved = posts_.Approve(*id);
  // A revision's tags go live with it; the approval stands if storing them
  // fails (the author can set them again).
  if (approved && approved->has_value()) (void)tags_.SetPostTags(*id, **approved);
  // Only the approval's own outcome is reported. The optional tags are dropped to fit Answer, and
  // an error is carried over unchanged so it can still be matched against the refusals.
  Answer(ctx, approved ? Result<void>() : Result<void>(Fail(approved.error())),
         {{ErrPostCannotApprove, 400}, {ErrPostNotFound, 400}}, "审核失败", "审核通过");
}

void AdminPostController::Reject(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  // The id is checked before the body, so a request wrong in both gets the message about the id.
  auto req = http::BindJSON(ctx, ReasonSchema());
  if (!req) return http::AbortWithError(ctx, 400, "请填写退回理由");
  Answer(ctx, posts_.Reject(*id, req->reason), {{ErrPostCannotReject, 400}, {ErrPostNotFound, 400}},
         "退回失败", "已退回");
}

void AdminPostController::Lock(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  auto req = http::BindJSON(ctx, ReasonSchema());
  // The message asks for a reason whatever made the binding fail, including one that is too long.
  if (!req) return http::AbortWithError(ctx, 400, "请填写锁定理由");
  Answer(ctx, posts_.Lock(*id, req->reason), {{ErrPostNotFound, 400}, {ErrPostCannotLock, 400}},
         "锁定失败", "已锁定");
}

void AdminPostController::Unlock(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  Answer(ctx, posts_.Unlock(*id), {{ErrPostCannotUnlock, 400}, {ErrPostNotFound, 400}}, "解锁失败",
         "已解锁");
}

void AdminPostController::Pin(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  static const auto schema =
      http::Schema<PinRequest>().Text("pin_type", &PinRequest::pin_type, http::Rules().Required());
  auto req = http::BindJSON(ctx, schema);
  // The failed binding is tested first, because the comparisons read through req. Matching is
  // exact, so "Global" is refused with 400.
  if (!req || (req->pin_type != "global" && req->pin_type != "category")) {
    return http::AbortWithError(ctx, 400, "无效的置顶类型");
  }
  Answer(ctx, posts_.Pin(*id, req->pin_type), {}, "置顶失败", "已置顶");
}

void AdminPostController::Unpin(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  Answer(ctx, posts_.Unpin(*id), {}, "取消置顶失败", "已取消置顶");
}

void AdminPostController::Restore(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  // A post that isn't found is an expected refusal here, answered with 400 like the other refusals
  // listed in these actions, not 404.
  Answer(ctx, posts_.Restore(*id), {{ErrPostNotFound, 400}}, "恢复失败", "已恢复");
}

}  // namespace lv::posts
