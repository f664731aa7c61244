/*
 * Renders a member's space page and saves the two follow-list switches. ShowSpace resolves the
 * member, decides whether the viewer is the owner, bounds the paging values and then loads only
 * what the requested tab needs. Once the member is found, a failed read of counts or lists shows
 * as zero or empty rather than failing the page. UpdatePrivacy instead answers a failed write with
 * an error status.
 */
#include "features/space/space_controller.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/context_keys.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "features/favorites/favorite_service.h"
#include "features/follows/follow_service.h"
#include "features/posts/post_service.h"
#include "features/space/space_service.h"
#include "http/answer.h"

namespace lv::space {
namespace {

using nlohmann::json;

constexpr char kCSS[] = "/static/css/space.css";
constexpr std::int64_t kDefaultPageSize = 18;
constexpr std::int64_t kMaxPageSize = 50;

// Uses the normal space template with an Error entry and no SpaceUser, so the template must cope
// without a member.
void NotFound(http::Context& ctx) {
  ctx.HTML(404, "space/index.html",
           common::BuildPageData(
               ctx, {{"Title", "用户不存在"}, {"Error", "用户不存在"}, {"ExtraCSS", kCSS}}));
}

// Serves the collections and article tabs; the follow tabs hand their list result to the template
// whole.
void PageLinks(json& data, std::int64_t page, std::int64_t total_pages) {
  common::PageLinks links = common::LinksFor(page, total_pages);
  data["Page"] = page;
  data["TotalPages"] = total_pages;
  data["PrevPage"] = links.prev;
  data["NextPage"] = links.next;
}

// The folders a viewer may open: all of their own, only the public ones of
// someone else.
std::vector<model::Folder> VisibleFolders(std::vector<model::Folder> folders, bool own) {
  if (own) return folders;
  // Works on the by-value copy and keeps the order, so the first folder left is still the first
  // one listed.
  std::erase_if(folders, [](const model::Folder& f) { return !f.is_public; });
  return folders;
}

}  // namespace

void SpaceController::MySpace(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  // The redirect is a 302 because its target depends on who is signed in; a browser may cache a
  // permanent one and send the next user to the wrong space.
  if (!user.ok) return common::RedirectToLogin(ctx);
  ctx.Redirect(302, "/space/" + std::to_string(user.uid));
}

void SpaceController::ShowSpace(http::Context& ctx) {
  auto uid = common::PathID(ctx, "uid");
  if (!uid) return NotFound(ctx);
  auto member = spaces_.GetSpaceUser(*uid);
  if (!member) return NotFound(ctx);

  common::SignedInUser viewer = common::CurrentUser(ctx);
  // 0 stands for a viewer who is not signed in.
  const std::int64_t viewer_id = viewer.ok ? static_cast<std::int64_t>(viewer.uid) : 0;
  const bool own = viewer_id == *uid;
  const std::string tab = ctx.QueryOr("tab", "articles");
  if (tab == "settings" && !own) {
    return ctx.Redirect(302, "/space/" + std::string(ctx.Param("uid")) + "?tab=articles");
  }
  std::int64_t page = std::max<std::int64_t>(common::QueryInt(ctx, "page", "1"), 1);
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "18");
  // An out-of-range size falls back to the default and is not clamped: 50 stays 50, but 51 or 0
  // becomes 18.
  if (page_size < 1 || page_size > kMaxPageSize) page_size = kDefaultPageSize;

  // Others never see a member's e-mail address.
  if (!own) member->email.clear();
  SpaceStats stats = spaces_.GetUserStats(*uid).value_or(SpaceStats{});
  json data = {{"Title", member->username + " 的空间"},
               {"SpaceUser", *member},
               {"IsOwnSpace", own},
               {"ActiveTab", tab},
               {"CurrentUID", viewer_id},
               {"ExtraCSS", kCSS},
               {"PostCount", spaces_.CountUserPosts(*uid).value_or(0)},
               {"TotalLikes", stats.total_likes},
               {"TotalFavorites", stats.total_favorites},
               {"TotalReads", stats.total_reads}};

  if (tab == "following" || tab == "followers") {
    auto list = tab == "following" ? follows_.ListFollowing(*uid, viewer_id, page, page_size)
                                   : follows_.ListFollowers(*uid, viewer_id, page, page_size);
    data[tab == "following" ? "FollowingResult" : "FollowersResult"] =
        list ? json(*list) : json(follows::FollowListResult{});
  } else if (tab == "collections") {
    auto folders =
        VisibleFolders(favorites_.ListFolders(*uid).value_or(std::vector<model::Folder>{}), own);
    // A missing or negative folder becomes 0, which selects the first visible one. With folders 7
    // (private) and 9 (public), another viewer starts on 9.
    std::int64_t active = std::max<std::int64_t>(common::QueryInt(ctx, "folder", "0"), 0);
    if (active == 0 && !folders.empty()) active = folders.front().id;
    // Searching the filtered list keeps a private folder closed when its id is typed into the
    // query: another viewer asking for 7 finds no match, so no items are read and ActiveFolderID
    // is 0.
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&](const model::Folder& f) { return f.id == active; });
    favorites::FolderItemsResult items;
    if (it != folders.end()) {
      if (auto listed =
              favorites_.ListFolderItems(viewer_id, viewer.role, active, page, page_size)) {
        items = std::move(*listed);
      }
    }
    data["FoldersResult"] = {{"folders", folders}};
    data["FolderItems"] = items;
    data["ActiveFolderID"] = it != folders.end() ? active : 0;
    data["ActiveFolder"] = it != folders.end() ? json(*it) : json(nullptr);
    PageLinks(data, page, items.total_pages);
  } else if (tab != "settings") {
    // Any unrecognised tab name lands here and shows the articles; the settings tab needs no
    // further data.
    auto posts = spaces_.GetPostsByUser(*uid, page, page_size);
    std::int64_t total = posts ? posts->total : 0;
    if (posts) {
      // Must run before the posts are turned into JSON below, and applies to the owner's view too.
      for (auto& p : posts->posts) posts::HidePrivateState(p);
    }
    data["Posts"] = posts ? json(posts->posts) : json::array();
    data["Total"] = total;
    PageLinks(data, page, common::TotalPages(total, page_size));
  }
  ctx.HTML(200, "space/index.html", common::BuildPageData(ctx, std::move(data)));
}

void SpaceController::UpdatePrivacy(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // With exceptions off, a malformed body parses to a discarded value, which is not an object and
  // so gets the 400 below.
  json body = json::parse(ctx.request().body, nullptr, false);
  if (!body.is_object() || !body.contains("field") || !body["field"].is_string() ||
      !body.contains("value") || !body["value"].is_boolean()) {
    return http::AbortWithError(ctx, 400, "参数错误");
  }
  const std::string field = body["field"].get<std::string>();
  if (field != kFieldFollowList && field != kFieldFollowerList) {
    return http::OkMessage(ctx, "已保存");
  }
  auto uid = static_cast<std::int64_t>(user.uid);
  // A signed-in user's record may no longer be found, so this answers 404 before any write is
  // tried.
  if (!spaces_.GetSpaceUser(uid)) return http::AbortWithError(ctx, 404, "用户不存在");
  if (!spaces_.SetListSwitch(uid, field, body["value"].get<bool>())) {
    return http::AbortWithError(ctx, 500, "保存失败");
  }
  http::OkMessage(ctx, "隐私设置已更新");
}

}  // namespace lv::space
