/*
 * Turns HTTP requests about posts into rendered pages or JSON answers, leaving storage and state
 * changes to the post service. Showing one post takes fixed steps: parse the id, load the post,
 * ask ReadableBy, count the read, then expand the body's shortcodes. ReadableBy has to come before
 * the post is shown, because it also strips private state from the loaded copy. The home page goes
 * through a cached snapshot that requests share, while the other handlers ask the service each
 * time.
 */
#include "features/posts/post_controller.h"

#include <re2/re2.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/random.h"
#include "cache/home_page_cache.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/post_status.h"
#include "common/request_params.h"
#include "features/categories/category_service.h"
#include "features/posts/announcement_source.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_service.h"
#include "features/posts/shortcode_service.h"
#include "features/posts/tag_service.h"
#include "http/answer.h"
#include "http/cookie.h"
#include "model/post.h"

namespace lv::posts {
namespace {

using nlohmann::json;

constexpr char kVisitorCookie[] = "visitor_id";
// Thirty days, 2,592,000 seconds. The cookie is written only when a new id is issued, so the
// period runs from then and later visits do not extend it.
constexpr int kVisitorCookieMaxAge = 30 * 24 * 3600;
constexpr std::int64_t kHomePagePosts = 6;

// The items read, or none when the read failed: a page shows without them.
template <class T>
std::vector<T> OrEmpty(Result<std::vector<T>> items) {
  // The error is dropped here, so a caller that must tell a failed read from an empty list cannot
  // use this.
  return items ? std::move(*items) : std::vector<T>{};
}

// The form RandomHex(16) gives: 32 lower-case hexadecimal digits.
bool IsVisitorID(std::string_view id) {
  // The length is tested first, so a cookie of another size is turned down without looking at its
  // characters.
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string OgImageFor(const std::string& body, const std::string& host) {
  std::string address;
  // PartialMatch finds the leftmost image and stores the pattern's first group in `address`; an
  // image with an empty address counts as no image.
  if (!RE2::PartialMatch(body, common::MdImageRe(), &address) || address.empty()) return "";
  if (address.starts_with("http")) return address;
  // "/a.png" and "a.png" both end up as the host followed by "/a.png": a slash is added only where
  // the address lacks one.
  return "https://" + host + (address.starts_with("/") ? "" : "/") + address;
}

std::string PostController::ProcessBody(const std::string& body) const {
  if (shortcodes_ == nullptr) return body;
  return shortcodes_->Process(body).processed_body;
}

void PostController::NotFoundPage(http::Context& ctx) {
  ctx.HTML(
      404, "posts/404.html",
      common::BuildPageData(ctx, {{"Title", "未找到"}, {"ExtraCSS", "/static/css/posts.css"}}));
}

// A miss reads the first page of public posts and the leaf categories and
// builds their page values once; hits share them. A failed post read is
// shown as an empty list and not cached.
std::shared_ptr<const cache::HomePageCache::Snapshot> PostController::HomeSnapshot() {
  return home_cache_.GetOrFill([this](bool& complete) {
    auto snapshot = std::make_shared<cache::HomePageCache::Snapshot>();
    auto page = posts_.List("", 1, kHomePagePosts);
    complete = page.has_value();
    if (page) {
      snapshot->posts = std::move(page->posts);
      snapshot->total = page->total;
    }
    auto leaves = categories_.GetLeaves();
    // A failed category read clears the flag too, even when the posts were read. The snapshot is
    // still returned with whatever did arrive, so this request gets its page.
    complete = complete && leaves.has_value();
    if (leaves) snapshot->categories = std::move(*leaves);
    // Must follow both reads, since the lists are copied into the JSON at this point.
    snapshot->values = std::make_shared<const json>(json{{"Posts", snapshot->posts},
                                                         {"PostCount", snapshot->total},
                                                         {"CategoryNav", snapshot->categories}});
    // Handed out as pointer to const, because several requests may hold the same snapshot at once.
    return std::shared_ptr<const cache::HomePageCache::Snapshot>(std::move(snapshot));
  });
}

void PostController::HomePage(http::Context& ctx) {
  // The cached values are read in place, under this request's own.
  auto snapshot = HomeSnapshot();
  // Announcements are asked for on every request and are not part of the snapshot. Without a
  // source the value is an empty array, not null.
  json data = {{"Title", "首页"},
               {"ExtraCSS", "/static/css/home.css"},
               {"Announcements", announcements_ ? announcements_->ActiveForHome() : json::array()}};
  // `snapshot` has to stay in scope during this call, as it owns the values passed by raw pointer.
  ctx.HTML(200, "home/index.html", common::BuildPageData(ctx, std::move(data)),
           snapshot->values.get());
}

void PostController::ListPage(http::Context& ctx) {
  std::string keyword = ctx.QueryOr("keyword", "");
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto result = posts_.List(keyword, page, page_size);
  if (!result) {
    // A failed read still answers with status 200: the same template gets an error text and no
    // list values.
    ctx.HTML(200, "posts/index.html",
             common::BuildPageData(ctx, {{"Title", "社区帖子"}, {"Error", "加载帖子列表失败"}}));
    return;
  }
  std::int64_t total_pages = common::TotalPages(result->total, page_size);
  common::PageLinks links = common::LinksFor(page, total_pages);
  json data = {
      {"Title", "社区帖子"},    {"Posts", result->posts},    {"Total", result->total},
      {"Page", page},           {"TotalPages", total_pages}, {"PrevPage", links.prev},
      {"NextPage", links.next}, {"Keyword", keyword},        {"ExtraCSS", "/static/css/posts.css"}};
  ctx.HTML(200, "posts/index.html", common::BuildPageData(ctx, std::move(data)));
}

void PostController::ShowPage(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return NotFoundPage(ctx);
  auto post = posts_.GetByID(*id);
  if (!post) return NotFoundPage(ctx);
  common::SignedInUser viewer = common::CurrentUser(ctx);
  auto viewer_id = static_cast<std::int64_t>(viewer.uid);
  if (!ReadableBy(viewer, *post)) {
    // A caller who is not signed in may turn out to be the author or staff, so they are sent to
    // log in; a signed-in one gets the page a missing post gives.
    if (!viewer.ok) return common::RedirectToLogin(ctx);
    return NotFoundPage(ctx);
  }
  CountRead(ctx, *post);
  // Replaced before the page data is built, so OgImageFor below searches the processed body, not
  // the stored one.
  post->body = ProcessBody(post->body);

  std::string host(ctx.request().Header("Host"));
  json data = {{"Title", post->title},
               {"UID", viewer_id},
               {"StatusNames", common::PostStatusNamesJSON()},
               {"ExtraCSS", "/static/css/posts.css"},
               {"OgTitle", post->title},
               {"OgDescription", post->excerpt},
               {"OgImage", OgImageFor(post->body, host)},
               {"OgURL", "https://" + host + "/posts/" + std::to_string(post->id)},
               {"Tags", OrEmpty(tags_.GetPostTags(post->id))}};
  // Moved in last, because the initializer above still reads the post's title, excerpt, body and
  // id.
  data["Post"] = std::move(*post);
  ctx.HTML(200, "posts/show.html", common::BuildPageData(ctx, std::move(data)));
}

bool PostController::ReadableBy(const common::SignedInUser& viewer, model::Post& post) const {
  // Insiders return before the stripping below and so keep the whole post, whatever its status.
  bool insider = viewer.ok && posts_.IsPostAccessible(static_cast<std::int64_t>(viewer.uid),
                                                      viewer.role, post.user_id);
  if (insider) return true;
  if (!posts_.IsPublished(post)) return false;
  // This changes the caller's own object, so the caller must go on with that object and not with a
  // copy taken earlier.
  HidePrivateState(post);
  return true;
}

void PostController::ListAPI(http::Context& ctx) {
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  auto result = posts_.List(ctx.QueryOr("keyword", ""), page, page_size);
  if (!result) return http::AbortWithError(ctx, 500, "获取帖子列表失败");
  // Stripped for every caller, the author and staff included, unlike ShowAPI, where insiders get
  // the whole post.
  for (auto& post : result->posts) HidePrivateState(post);
  http::OkData(ctx, {{"items", result->posts},
                     {"total", result->total},
                     {"page", page},
                     {"total_pages", common::TotalPages(result->total, page_size)}});
}

void PostController::ShowAPI(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  auto post = posts_.GetByID(*id);
  if (!post) return http::AbortWithError(ctx, 404, "帖子不存在");
  if (!ReadableBy(common::CurrentUser(ctx), *post)) {
    return http::AbortWithError(ctx, 404, "帖子不存在");
  }
  CountRead(ctx, *post);
  post->body = ProcessBody(post->body);
  http::OkData(ctx, *post);
}

void PostController::Submit(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的帖子 ID");
  auto post = posts_.GetByID(*id);
  if (!post) return http::AbortWithError(ctx, 404, "帖子不存在");
  // Only the author submits here; staff use the studio API.
  if (post->user_id != static_cast<std::int64_t>(user.uid)) {
    return http::AbortWithError(ctx, 403, "无权操作此帖子");
  }
  // The post may have changed since it was read above, so the service's own errors are mapped too:
  // a wrong state or a vanished post gives 400, a concurrent change 409.
  if (auto ok = posts_.SubmitForAudit(*id); !ok) {
    return common::AnswerError(
        ctx, ok.error(),
        {{ErrPostCannotSubmit, 400}, {ErrPostNotFound, 400}, {ErrPostChanged, 409}}, "提交审核失败",
        "Post");
  }
  http::OkMessage(ctx, "已提交审核");
}

void PostController::CountRead(http::Context& ctx, const model::Post& post) {
  if (post.status != model::kPostApproved) return;
  common::SignedInUser viewer = common::CurrentUser(ctx);
  // Members return before VisitorID is reached, so reading while signed in issues no visitor
  // cookie.
  if (viewer.ok) {
    posts_.RecordRead(static_cast<std::int64_t>(viewer.uid), post.id);
    return;
  }
  // Without a visitor id (no random bytes) the read cannot be told apart
  // from other visitors' and is not counted.
  std::string visitor = VisitorID(ctx);
  if (!visitor.empty()) posts_.RecordGuestRead(visitor, post.id);
}

std::string PostController::VisitorID(http::Context& ctx) {
  // Only an id this server could have issued is taken back; anything else
  // is replaced, so a forged cookie never reaches the read log.
  auto existing = ctx.CookieValue(kVisitorCookie);
  if (existing && IsVisitorID(*existing)) return *existing;
  auto fresh = RandomHex(16);
  if (!fresh) return "";
  http::Cookie cookie;
  cookie.name = kVisitorCookie;
  cookie.value = *fresh;
  cookie.max_age = kVisitorCookieMaxAge;
  cookie.http_only = true;
  // The new id is also returned at once, so a first visit is recorded without waiting for the
  // browser to send the cookie back.
  ctx.SetCookie(cookie);
  return *fresh;
}

}  // namespace lv::posts
