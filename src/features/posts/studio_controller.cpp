/*
 * Serves the creator studio twice over: as HTML pages and as JSON endpoints, both on top of the
 * post service. Each handler takes the signed-in user from the request context first; without one,
 * pages redirect to the login and API calls answer 401. Lists and counts are queried by that
 * user's id, while operations on a single post load it and check access before acting. Writing
 * handlers validate the body and tags before they touch a post, and store tags in a separate step
 * after the post itself.
 */
#include "features/posts/studio_controller.h"

#include <absl/time/civil_time.h>
#include <absl/time/clock.h>
#include <absl/time/time.h>

#include <nlohmann/json.hpp>

#include "base/local_time.h"
#include "base/log.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/post_status.h"
#include "common/request_params.h"
#include "features/categories/category_service.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_service.h"
#include "features/posts/tag_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "model/post.h"

namespace lv::posts {
namespace {

using nlohmann::json;

// The body of creating or editing a post (both take the same fields).
struct PostRequest {
  std::string title;
  std::string body;
  std::string visibility;
  std::string post_type;
  std::string reprint_source;
  std::string declaration;
  bool reprint_prohibited = false;
  std::string category_id;   // a decimal id or empty
  std::string tags;          // comma-separated names
  std::string scheduled_at;  // publish time as text, or empty
};

// Built once and shared by Create and Update, so both accept the same fields. Only title and body
// carry rules: both are required, and the title is limited to 200. The other texts pass through
// unchecked here; the service interprets the category and the schedule.
const http::Schema<PostRequest>& PostSchema() {
  using R = PostRequest;
  static const auto schema = http::Schema<R>()
                                 .Text("title", &R::title, http::Rules().Required().MaxLen(200))
                                 .Text("body", &R::body, http::Rules().Required())
                                 .Text("visibility", &R::visibility)
                                 .Text("post_type", &R::post_type)
                                 .Text("reprint_source", &R::reprint_source)
                                 .Text("declaration", &R::declaration)
                                 .Bool("reprint_prohibited", &R::reprint_prohibited)
                                 .Text("category_id", &R::category_id)
                                 .Text("tags", &R::tags)
                                 .Text("scheduled_at", &R::scheduled_at);
  return schema;
}

// The initialisers are positional and follow PostDraft, whose order differs from PostRequest at
// the end: scheduled_at comes before tags there. Both are strings, so swapping them would still
// compile and would save the schedule as tags.
PostDraft DraftOf(const PostRequest& req) {
  return PostDraft{req.title,          req.body,        req.visibility,         req.post_type,
                   req.reprint_source, req.declaration, req.reprint_prohibited, req.category_id,
                   req.scheduled_at,   req.tags};
}

// Gives the comma-separated form that the editor sends back, so tags "a" and "b" become "a, b"; no
// tags give an empty string.
std::string JoinTagNames(const std::vector<model::Tag>& tags) {
  std::string out;
  for (const auto& tag : tags) {
    if (!out.empty()) out += ", ";
    out += tag.name;
  }
  return out;
}

}  // namespace

namespace {

// The base values shared by the list, overview and analytics pages. Callers add their own keys,
// then move the object into BuildPageData.
json StudioData(const char* title, const char* tab) {
  return {{"Title", title}, {"ActiveTab", tab}, {"ExtraCSS", "/static/css/studio.css"}};
}

// Spells out the keys by hand for the pages and the API alike, so a new count in StudioOverview
// stays invisible until it is added here.
json OverviewJSON(const StudioOverview& o) {
  return {{"total_posts", o.total_posts},       {"draft_count", o.draft_count},
          {"pending_count", o.pending_count},   {"approved_count", o.approved_count},
          {"rejected_count", o.rejected_count}, {"total_views", o.total_views}};
}

}  // namespace

void StudioController::OverviewPage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  json data = StudioData("创作中心", "overview");
  auto overview = posts_.GetOverview(static_cast<std::int64_t>(user.uid));
  if (!overview) {
    // A failed count does not fail the request: the page is still rendered with status 200 and
    // carries the message in Error instead of Overview.
    data["Error"] = "加载数据失败";
  } else {
    data["Overview"] = OverviewJSON(*overview);
    data["StatusNames"] = common::PostStatusNamesJSON();
  }
  ctx.HTML(200, "studio/overview.html", common::BuildPageData(ctx, std::move(data)));
}

void StudioController::PostsPage(http::Context& ctx) {
  ListPage(ctx, ctx.QueryOr("status", ""), "内容管理 - 创作中心", "posts", true);
}

// The status is fixed here rather than read from the query, so a status parameter in the URL has
// no effect on this page.
void StudioController::DraftsPage(http::Context& ctx) {
  ListPage(ctx, model::kPostDraft, "草稿箱 - 创作中心", "drafts", false);
}

// Shared by the posts and drafts pages. tab does two jobs: it marks the active tab and names the
// template, so "drafts" renders studio/drafts.html, and a new tab needs a template of the same
// name. with_overview adds the current filter and the counts, at the cost of a further service
// call.
void StudioController::ListPage(http::Context& ctx, const std::string& status, const char* title,
                                const char* tab, bool with_overview) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  const auto uid = static_cast<std::int64_t>(user.uid);
  const std::int64_t page = common::QueryInt(ctx, "page", "1");
  const std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  json data = StudioData(title, tab);
  auto result = posts_.ListByUser(uid, status, page, page_size);
  if (!result) {
    data["Error"] = "加载失败";
    // Leaves before the list keys are set, so the template must cope with Error alone, without
    // Posts, Total or StatusNames.
    ctx.HTML(200, std::string("studio/") + tab + ".html",
             common::BuildPageData(ctx, std::move(data)));
    return;
  }
  data["Posts"] = result->posts;
  data["Total"] = result->total;
  data["Page"] = page;
  // The service lists 20 posts for a size outside 1..100, so the page is given the effective size
  // rather than the requested one.
  data["PageSize"] = common::EffectivePageSize(page_size);
  data["TotalPages"] = common::TotalPages(result->total, page_size);
  data["StatusNames"] = common::PostStatusNamesJSON();
  if (with_overview) {
    data["CurrentStatus"] = status;
    auto overview = posts_.GetOverview(uid);
    if (!overview) {
      log::Printf("[PostsPage] GetOverview failed for user {}: {}", uid,
                  overview.error().message());
    }
    // The counts are secondary to the list: when they fail, the error is only logged and the
    // template gets an empty object, with the posts still shown.
    data["Overview"] = overview ? OverviewJSON(*overview) : json::object();
  }
  ctx.HTML(200, std::string("studio/") + tab + ".html",
           common::BuildPageData(ctx, std::move(data)));
}

void StudioController::AnalyticsPage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  json data = StudioData("数据分析 - 创作中心", "analytics");
  // Lets the page say so at once instead of asking the trends route.
  data["TrendsAvailable"] = trends_ != nullptr;
  auto overview = posts_.GetOverview(static_cast<std::int64_t>(user.uid));
  if (!overview) {
    // The analytics page also renders without its counts; TrendsAvailable is already set by then
    // and does not depend on them.
    data["Error"] = "加载失败";
  } else {
    data["Overview"] = OverviewJSON(*overview);
  }
  ctx.HTML(200, "studio/analytics.html", common::BuildPageData(ctx, std::move(data)));
}

void StudioController::TrendsAPI(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // trends_ is an optional source installed through SetTrends, so this route has to handle its
  // absence.
  if (!trends_) return http::AbortWithError(ctx, 500, "趋势服务不可用");
  std::string period = ctx.QueryOr("period", "7d");
  // Zero marks an unsupported period, which the next line turns into a 400; "30d" gives 30, but
  // "30" or "14d" gives 0. A new period must be added both here and to that message.
  int days = period == "7d" ? 7 : period == "30d" ? 30 : period == "90d" ? 90 : 0;
  if (days == 0) return http::AbortWithError(ctx, 400, "无效的时间范围，支持 7d/30d/90d");
  // From midnight of the local day `days` days before today.
  absl::CivilDay start = absl::ToCivilDay(absl::Now(), LocalZone()) - days;
  // The start was found by subtracting civil days, not multiples of 24 hours, so a clock change
  // within the period does not shift it to another date. On the 10th, "7d" starts on the 3rd.
  std::string since = CalendarDay(absl::FromCivil(start, LocalZone()), LocalZone());
  auto trends = trends_->GetTrends(static_cast<std::int64_t>(user.uid), since);
  if (!trends) return common::AnswerError(ctx, trends.error(), {}, "获取趋势数据失败", "Studio");
  http::OkData(ctx, *trends);
}

// Opens the editor either empty or filled with an existing post, depending on the id in the query.
// A post that cannot be loaded falls through to the empty form, while one the user may not access
// answers 404; the API handlers answer 403 in that case.
void StudioController::WritePage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  std::vector<model::Category> categories;
  // A failure to load the categories leaves the list empty, and the editor still opens.
  if (auto leaves = categories_.GetLeaves()) categories = std::move(*leaves);
  json data = {{"Title", "写文章 - 创作中心"},
               {"ActiveTab", "write"},
               {"ExtraCSS", "/static/css/studio.css"},
               {"Categories", categories}};
  std::string raw_id = ctx.QueryOr("id", "");
  // A missing id becomes 0, and only a positive id leads to a lookup, so zero and negative ids
  // open the empty form too.
  std::int64_t id = raw_id.empty() ? 0 : common::QueryInt(ctx, "id", "");
  if (id > 0) {
    if (auto post = posts_.GetByID(id)) {
      if (!posts_.IsPostAccessible(static_cast<std::int64_t>(user.uid), user.role, post->user_id)) {
        ctx.HTML(404, "posts/404.html", common::BuildPageData(ctx, {{"Title", "未找到"}}));
        return;
      }
      std::vector<model::Tag> tags;
      // Tags that fail to load appear as none, and the editor opens all the same.
      if (auto loaded = tags_.GetPostTags(post->id)) tags = std::move(*loaded);
      data["Title"] = "编辑文章 - 创作中心";
      // A revision waiting for review carries its own tags.
      data["PostTags"] = post->pending_body.empty() ? JoinTagNames(tags) : post->pending_tags;
      // The post is moved from last, because the tag choice above still reads its pending fields.
      data["Post"] = std::move(*post);
    }
  }
  ctx.HTML(200, "studio/write.html", common::BuildPageData(ctx, std::move(data)));
}

void StudioController::OverviewAPI(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto overview = posts_.GetOverview(static_cast<std::int64_t>(user.uid));
  if (!overview) return http::AbortWithError(ctx, 500, "获取数据失败");
  http::OkData(ctx, OverviewJSON(*overview));
}

// The JSON counterpart of the posts page: the same query and defaults, but a failed listing
// answers 500 instead of a page with a message.
void StudioController::ListPostsAPI(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto result = posts_.ListByUser(static_cast<std::int64_t>(user.uid), ctx.QueryOr("status", ""),
                                  page, page_size);
  if (!result) return http::AbortWithError(ctx, 500, "获取列表失败");
  http::OkData(ctx, {{"items", result->posts},
                     {"total", result->total},
                     {"page", page},
                     {"page_size", common::EffectivePageSize(page_size)},
                     {"total_pages", common::TotalPages(result->total, page_size)}});
}

void StudioController::Create(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto uid = static_cast<std::int64_t>(user.uid);
  // The level is checked before the body is read, so a member below it gets the 403 even when the
  // request is malformed.
  if (!posts_.CanCreatePost(uid)) return http::AbortWithError(ctx, 403, "经验不足，Lv1 解锁投稿");
  auto req = http::BindJSON(ctx, PostSchema());
  if (!req) return http::AbortWithError(ctx, 400, "标题和正文不能为空");
  // Tags are checked before the post is created; checked later, a bad tag string would be refused
  // with the post already stored.
  if (auto ok = CheckTagString(req->tags); !ok) {
    return http::AbortWithError(ctx, 400, ok.error().message());
  }
  auto post = posts_.Create(uid, DraftOf(*req));
  if (!post) {
    return common::AnswerError(ctx, post.error(), {{ErrScheduledTooSoon, 400}}, "发布失败",
                               "Studio");
  }
  // Tags follow the post: a failure to store them does not undo it.
  if (!req->tags.empty()) (void)tags_.SetPostTags(post->id, req->tags);
  // Sends the post as Create returned it; the tags stored just above are not read back into it.
  http::OkFields(ctx, {{"data", *post}, {"message", "发布成功"}});
}

// Loads the post named in the path for the handlers that change one. On failure it has already
// written the answer (400 for a bad id, 404 for no such post, 403 for no access), so callers must
// return at once on nullopt without answering again. It does not test whether the user is signed
// in; callers do that first.
std::optional<model::Post> StudioController::AccessiblePost(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  auto id = common::PathID(ctx);
  if (!id) {
    http::AbortWithError(ctx, 400, "无效的帖子 ID");
    return std::nullopt;
  }
  auto post = posts_.GetByID(*id);
  if (!post) {
    http::AbortWithError(ctx, 404, "帖子不存在");
    return std::nullopt;
  }
  if (!posts_.IsPostAccessible(static_cast<std::int64_t>(user.uid), user.role, post->user_id)) {
    http::AbortWithError(ctx, 403, "无权操作此帖子");
    return std::nullopt;
  }
  return std::move(*post);
}

void StudioController::Update(http::Context& ctx) {
  if (!common::CurrentUser(ctx).ok) return http::AbortWithError(ctx, 401, "请先登录");
  // Checked ahead of the body so that a bad id is reported before a bad body; AccessiblePost
  // parses the id again later.
  if (!common::PathID(ctx)) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  auto req = http::BindJSON(ctx, PostSchema());
  if (!req) return http::AbortWithError(ctx, 400, "标题和正文不能为空");
  if (auto ok = CheckTagString(req->tags); !ok) {
    return http::AbortWithError(ctx, 400, ok.error().message());
  }
  auto post = AccessiblePost(ctx);
  if (!post) return;
  // ErrPostChanged means that somebody wrote the post while the edit was being applied; nothing
  // was saved, and the 409 tells the client so. The local post still holds the status from before
  // the edit, which decides below where the tags go.
  if (auto ok = posts_.Update(post->id, DraftOf(*req)); !ok) {
    return common::AnswerError(
        ctx, ok.error(),
        {{ErrScheduledTooSoon, 400}, {ErrPostCannotEdit, 400}, {ErrPostChanged, 409}}, "编辑失败",
        "Studio");
  }
  // On a published post the tags wait with the revision. Elsewhere an empty
  // tag string clears the post's tags; as on create, a failure to store them
  // does not undo the edit.
  if (post->status != model::kPostApproved) (void)tags_.SetPostTags(post->id, req->tags);
  http::OkMessage(ctx, "编辑成功");
}

void StudioController::Delete(http::Context& ctx) {
  if (!common::CurrentUser(ctx).ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto post = AccessiblePost(ctx);
  if (!post) return;
  // The author id comes from the post, not from the session, because a moderator may be the one
  // deleting. The service deletes without checking that the post exists and relies on the lookup
  // in AccessiblePost for that.
  if (auto ok = posts_.Delete(post->id, post->user_id); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "删除失败", "Studio");
  }
  http::OkMessage(ctx, "删除成功");
}

void StudioController::Submit(http::Context& ctx) {
  if (!common::CurrentUser(ctx).ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto post = AccessiblePost(ctx);
  if (!post) return;
  // ErrPostNotFound can still arise after AccessiblePost found the post, if it is deleted in
  // between; it then answers 400, not the 404 of the first lookup. A concurrent write answers 409,
  // as in Update.
  if (auto ok = posts_.SubmitForAudit(post->id); !ok) {
    return common::AnswerError(ctx, ok.error(),
                               {{ErrPostCannotSubmit, 400},
                                {ErrPostCannotEdit, 400},
                                {ErrPostNotFound, 400},
                                {ErrPostChanged, 409}},
                               "提交审核失败", "Studio");
  }
  http::OkMessage(ctx, "已提交审核");
}

}  // namespace lv::posts
