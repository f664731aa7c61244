/*
 * Turns HTTP requests into calls on the comment service and its results into JSON. The handlers
 * check their input in a fixed order, session first, then path ids, then the body, and the first
 * failure ends the request with its own status. After that each API handler makes a single service
 * call; rules on the text, visibility and ownership come back from there as error values, which
 * are matched to statuses here. The thread lists work without a session, while the member handlers
 * answer 401 without one.
 */
#include "features/comments/comment_controller.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/errors.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "common/text_util.h"
#include "features/comments/comment_errors.h"
#include "features/comments/comment_service.h"
#include "features/posts/post_errors.h"
#include "http/answer.h"
#include "model/roles.h"
#include "model/user.h"

namespace lv::comments {
namespace {

using nlohmann::json;

constexpr char kBadPostID[] = "无效的文章ID";
constexpr char kBadCommentID[] = "无效的评论ID";
// Longer search words match no user name.
constexpr std::size_t kMaxSearchChars = 50;

// The "body" text of a JSON object body; nullopt when it is missing, empty
// or not text.
std::optional<std::string> BodyText(const http::Context& ctx) {
  // The false argument turns off exceptions, so malformed JSON comes back as a discarded value and
  // is treated like a missing text.
  json body = json::parse(ctx.request().body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  auto it = body.find("body");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  // Only a text of zero length stops here. {"body": ""} and {"body": 5} give nullopt, but {"body":
  // " "} passes on to the service with its blank.
  if (text.empty()) return std::nullopt;
  return text;
}

// The session's member, if any: the thread of a post that is not published
// is theirs to read only when they wrote it or are staff.
Reader ReaderOf(const http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  // A guest gets a default Reader rather than an error, which keeps the thread lists public.
  if (!user.ok) return {};
  return {static_cast<std::int64_t>(user.uid), user.role};
}

PageRequest PagingOf(const http::Context& ctx) {
  return {common::QueryInt(ctx, "page", "1"), common::QueryInt(ctx, "page_size", "20")};
}

// `key` names the list in the answer: "items" for root comments, "replies" for replies. The page
// number and size come from `paging`, so callers pass the same request they gave the service.
json PageJSON(const CountedPage<model::Comment>& page, PageRequest paging, const char* key) {
  return {{key, page.items},
          {"total", page.total},
          {"page", paging.page},
          {"total_pages", common::TotalPages(page.total, paging.page_size)}};
}

// The errors a member's write can meet, and how each is answered.
void AnswerWriteError(http::Context& ctx, const Error& err, std::string_view fallback) {
  // ErrCommentNotFound is a 400 here, since it concerns the target of a write; ListReplies answers
  // the same error with 404. An error added to the service's write methods needs an entry in this
  // table to get a status of its own.
  common::AnswerError(ctx, err,
                      {{ErrCommentEmpty, 400},
                       {ErrCommentTooLong, 400},
                       {ErrCommentInvalidText, 400},
                       {ErrCommentNotFound, 400},
                       {ErrCommentsClosed, 400},
                       {ErrCommentPostNotFound, 404},
                       {common::ErrPermissionDenied, 403}},
                      fallback, "Comment");
}

}  // namespace

void CommentController::ListRootComments(http::Context& ctx) {
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  PageRequest paging = PagingOf(ctx);
  auto page = comments_.ListRootComments(*post_id, ReaderOf(ctx), paging);
  if (!page) {
    return common::AnswerError(ctx, page.error(), {{posts::ErrPostNotFound, 404}}, "获取评论失败",
                               "Comment");
  }
  http::OkData(ctx, PageJSON(*page, paging, "items"));
}

void CommentController::ListReplies(http::Context& ctx) {
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  auto root_id = common::PathID(ctx, "root_id");
  if (!root_id) return http::AbortWithError(ctx, 400, kBadCommentID);
  std::optional<PageRequest> paging;
  // Only "page" turns paging on. "?page=2" reads page 2 with the default size of 20, while
  // "?page_size=5" alone still returns the whole list.
  if (ctx.Query("page")) paging = PagingOf(ctx);
  auto page = comments_.ListReplies(*post_id, *root_id, ReaderOf(ctx), paging);
  if (!page) {
    return common::AnswerError(ctx, page.error(),
                               {{ErrCommentNotFound, 404}, {posts::ErrPostNotFound, 404}},
                               "获取回复失败", "Comment");
  }
  // The unpaged answer carries no totals. This return also guards the line below, which may read
  // `paging` only when it is set.
  if (!paging) return http::OkData(ctx, {{"replies", page->items}});
  http::OkData(ctx, PageJSON(*page, *paging, "replies"));
}

void CommentController::CreateRoot(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  auto body = BodyText(ctx);
  if (!body) return http::AbortWithError(ctx, 400, "请输入评论内容");
  // Length and content are judged by the service, whose errors AnswerWriteError turns into 400s;
  // this handler has only made sure that there is some text.
  auto comment = comments_.CreateRoot(static_cast<std::int64_t>(user.uid), *post_id, *body);
  if (!comment) return AnswerWriteError(ctx, comment.error(), "评论失败");
  http::OkData(ctx, *comment);
}

void CommentController::CreateReply(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // The path id is the comment being answered, not the post, hence the comment message for a bad
  // one. The service receives no post id and has to work from the parent.
  auto parent_id = common::PathID(ctx, "id");
  if (!parent_id) return http::AbortWithError(ctx, 400, kBadCommentID);
  auto body = BodyText(ctx);
  if (!body) return http::AbortWithError(ctx, 400, "请输入回复内容");
  auto reply = comments_.CreateReply(static_cast<std::int64_t>(user.uid), *parent_id, *body);
  if (!reply) return AnswerWriteError(ctx, reply.error(), "回复失败");
  http::OkData(ctx, *reply);
}

void CommentController::Delete(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadCommentID);
  // The handler settles only the role. Whether the member wrote the comment is left to the
  // service, which gets both the uid and this flag; a refusal comes back as ErrPermissionDenied
  // and is answered with 403.
  bool is_admin = model::HasMinRole(user.role, model::kRoleAdmin);
  if (auto ok = comments_.Delete(*id, static_cast<std::int64_t>(user.uid), is_admin); !ok) {
    return AnswerWriteError(ctx, ok.error(), "删除失败");
  }
  http::OkMessage(ctx, "删除成功");
}

void CommentController::SearchUsers(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::string q = ctx.QueryOr("q", "");
  // An empty or overlong word is answered with an empty list, not an error, and costs no search.
  // The limit counts characters, not bytes: 50 Chinese characters take 150 bytes in UTF-8 and
  // still pass, and 51 do not.
  if (q.empty() || common::CodePointCount(q) > kMaxSearchChars) {
    return http::OkData(ctx, json::array());
  }
  auto found = comments_.SearchUsers(q, static_cast<std::int64_t>(user.uid));
  if (!found) return common::AnswerError(ctx, found.error(), {}, "搜索用户失败", "Comment");
  http::OkData(ctx, *found);
}

void AdminCommentController::CommentsPage(http::Context& ctx) {
  // Only the title and the asset paths are passed to the template; no comments are read for this
  // page, and ListComments delivers them separately.
  ctx.HTML(200, "admin/comments/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "评论管理"},
                                            {"ExtraCSS", "/admin/static/css/comments.css"},
                                            {"ExtraJS", "/admin/static/js/comments.js"}}));
}

void AdminCommentController::ListComments(http::Context& ctx) {
  PageRequest paging = PagingOf(ctx);
  // A missing keyword is passed as an empty string.
  auto page = comments_.ListAllComments(ctx.QueryOr("keyword", ""), false, paging);
  if (!page) return common::AnswerError(ctx, page.error(), {}, "获取评论列表失败", "Comment");
  http::OkData(ctx, {{"items", page->items},
                     {"total", page->total},
                     {"page", paging.page},
                     {"total_pages", common::TotalPages(page->total, paging.page_size)}});
}

void AdminCommentController::Delete(http::Context& ctx) {
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadCommentID);
  // No session is read here. The uid is 0 and the administrator flag is fixed to true, so the
  // deletion rests on that flag alone, and the route must admit only staff who may delete
  // comments.
  if (auto ok = comments_.Delete(*id, 0, true); !ok) {
    return AnswerWriteError(ctx, ok.error(), "删除失败");
  }
  http::OkMessage(ctx, "删除成功");
}

}  // namespace lv::comments
