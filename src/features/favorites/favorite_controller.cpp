/*
 * Turns HTTP requests about folders and collected posts into calls on the favourites service, and
 * its results into JSON answers. A member's handler reads the viewer, then the path ids, then any
 * body, and the first of these to fail ends the request before the service is called. The post
 * status and the folder listing also serve visitors, whose viewer id is 0. Service errors go to
 * common::AnswerError with a table from error value to HTTP status and a fallback text for the
 * action that failed.
 */
#include "features/favorites/favorite_controller.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/errors.h"
#include "common/request_params.h"
#include "features/favorites/favorite_errors.h"
#include "features/favorites/favorite_service.h"
#include "http/answer.h"

namespace lv::favorites {
namespace {

using nlohmann::json;

constexpr char kBadFolderID[] = "无效的收藏夹 ID";
constexpr char kBadPostID[] = "无效的文章 ID";

// A key that is absent or null keeps the default here, so an update that omits "description" hands
// the service an empty description, not a request to keep the old one.
struct FolderBody {
  std::string name;
  std::string description;
  bool is_public = false;
};

// {"name", "description", "is_public"}: each optional, of its JSON type.
std::optional<FolderBody> ParseFolder(const std::string& text) {
  // The `false` turns exceptions off: malformed text gives a discarded value, caught on the next
  // line along with arrays and bare values.
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  FolderBody f;
  // `out` points into `f`, so writing through the copied pair fills the struct. {"name": "a",
  // "description": null} gives "a" and an empty description; {"name": 5} refuses the whole body.
  for (auto [key, out] : {std::pair{"name", &f.name}, std::pair{"description", &f.description}}) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  // Only JSON true or false will do; 1 and "true" refuse the body.
  if (auto it = body.find("is_public"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    f.is_public = it->get<bool>();
  }
  return f;
}

// The signed-in member's id, or 0 for a visitor; the handlers test for 0 to answer 401.
std::int64_t ViewerOf(const http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  return user.ok ? static_cast<std::int64_t>(user.uid) : 0;
}

// The refusals a member's folder change can meet; each is shown as it is.
void AnswerChangeError(http::Context& ctx, const Error& err, std::string_view fallback) {
  // A denied permission is a 400 here, while ListFolderItems answers 403 with a text of its own.
  common::AnswerError(ctx, err,
                      {{ErrFolderNotFound, 404},
                       {ErrFavoritePostNotFound, 404},
                       {common::ErrPermissionDenied, 400},
                       {ErrAlreadyInFolder, 400},
                       {ErrNotFavorited, 400},
                       {ErrFolderNameEmpty, 400},
                       {ErrFolderNameTooLong, 400},
                       {ErrFolderNameTaken, 400},
                       {ErrFolderDescriptionTooLong, 400},
                       {ErrDefaultFolderUndeletable, 400}},
                      fallback, "Favorite");
}

}  // namespace

void FavoriteController::ListFolders(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto folders = favorites_.ListFolders(uid);
  if (!folders) return common::AnswerError(ctx, folders.error(), {}, "获取收藏夹失败", "Favorite");
  http::OkData(ctx, {{"folders", *folders}});
}

// The name is not judged here: a missing one reaches the service as "", and its refusals come back
// through AnswerChangeError.
void FavoriteController::CreateFolder(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto body = ParseFolder(ctx.request().body);
  if (!body) return http::AbortWithError(ctx, 400, "参数错误");
  auto folder = favorites_.CreateFolder(uid, body->name, body->description, body->is_public);
  if (!folder) return AnswerChangeError(ctx, folder.error(), "创建失败");
  http::OkFields(ctx, {{"data", *folder}, {"message", "收藏夹创建成功"}});
}

// Ownership is not compared here; the viewer's id goes along with the folder id for the service to
// judge.
void FavoriteController::UpdateFolder(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadFolderID);
  auto body = ParseFolder(ctx.request().body);
  if (!body) return http::AbortWithError(ctx, 400, "参数错误");
  if (auto ok = favorites_.UpdateFolder(uid, *id, body->name, body->description, body->is_public);
      !ok) {
    return AnswerChangeError(ctx, ok.error(), "更新失败");
  }
  http::OkMessage(ctx, "收藏夹已更新");
}

void FavoriteController::DeleteFolder(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadFolderID);
  if (auto ok = favorites_.DeleteFolder(uid, *id); !ok) {
    return AnswerChangeError(ctx, ok.error(), "删除失败");
  }
  http::OkMessage(ctx, "收藏夹已删除");
}

void FavoriteController::AddToFolder(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadFolderID);
  // Malformed text needs no test of its own: a discarded value is not an object, so `post_id`
  // stays empty and the answer is 400.
  json body = json::parse(ctx.request().body, nullptr, false);
  std::optional<std::int64_t> post_id;
  if (body.is_object()) {
    // The parser stores non-negative integers as unsigned, so -3, 1.5 and "7" all fail this test.
    if (auto it = body.find("post_id"); it != body.end() && it->is_number_unsigned()) {
      auto v = it->get<std::uint64_t>();
      // The bound must come before the cast: 9223372036854775808 fits the unsigned type but not
      // std::int64_t. Zero is refused too.
      if (v > 0 && v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        post_id = static_cast<std::int64_t>(v);
      }
    }
  }
  if (!post_id) return http::AbortWithError(ctx, 400, "参数错误");
  // The post comes before the folder; both are std::int64_t, so the compiler would not notice a
  // swap.
  if (auto ok = favorites_.AddFavorite(uid, *post_id, *id); !ok) {
    return AnswerChangeError(ctx, ok.error(), "收藏失败");
  }
  http::OkMessage(ctx, "收藏成功");
}

void FavoriteController::RemoveFromFolder(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  // The folder id has to be well formed but goes no further: the service is given the member and
  // the post alone.
  if (!common::PathID(ctx, "id")) return http::AbortWithError(ctx, 400, kBadFolderID);
  auto post_id = common::PathID(ctx, "postId");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  if (auto ok = favorites_.RemoveFavorite(uid, *post_id); !ok) {
    return AnswerChangeError(ctx, ok.error(), "取消收藏失败");
  }
  http::OkMessage(ctx, "已取消收藏");
}

void FavoriteController::ToggleFavorite(http::Context& ctx) {
  std::int64_t uid = ViewerOf(ctx);
  if (uid == 0) return http::AbortWithError(ctx, 401, "请先登录");
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  auto on = favorites_.ToggleFavorite(uid, *post_id);
  if (!on) {
    return common::AnswerError(ctx, on.error(), {{ErrFavoritePostNotFound, 404}}, "操作失败",
                               "Favorite");
  }
  http::OkData(ctx, {{"favorited", *on}});
}

// The id is checked before the viewer, so a bad id is a 400 for visitors too.
void FavoriteController::GetPostStatus(http::Context& ctx) {
  auto post_id = common::PathID(ctx, "id");
  if (!post_id) return http::AbortWithError(ctx, 400, kBadPostID);
  std::int64_t uid = ViewerOf(ctx);
  // A visitor has no collection, so the answer is given without asking the service.
  if (uid == 0) return http::OkData(ctx, {{"favorited", false}});
  http::OkData(ctx, favorites_.GetPostFavoriteStatus(uid, *post_id));
}

void FavoriteController::ListFolderItems(http::Context& ctx) {
  auto id = common::PathID(ctx, "id");
  if (!id) return http::AbortWithError(ctx, 400, kBadFolderID);
  auto result = favorites_.ListFolderItems(ViewerOf(ctx), common::CurrentUser(ctx).role, *id,
                                           common::QueryInt(ctx, "page", "1"),
                                           common::QueryInt(ctx, "page_size", "20"));
  if (!result) {
    // A folder the viewer may not open is told apart from one that does not exist: 403 with its
    // own text against 404.
    return common::AnswerError(
        ctx, result.error(),
        {{common::ErrPermissionDenied, 403, "该收藏夹未公开"}, {ErrFolderNotFound, 404}},
        "获取失败", "Favorite");
  }
  http::OkData(ctx, *result);
}

}  // namespace lv::favorites
