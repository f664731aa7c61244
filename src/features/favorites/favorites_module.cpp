/*
 * Wires the favourites feature together and registers its routes. The module owns the repository,
 * the adapter to the posts feature, the service and the controller, each built on references to
 * the ones before it. A request passes a guard, reaches the controller and from there the service,
 * which asks PublishedPosts whether a post may be collected.
 */
#include "features/favorites/favorites_module.h"

#include "db/pool.h"
#include "features/favorites/favorite_errors.h"
#include "features/posts/post_errors.h"
#include "middleware/route_guards.h"

namespace lv::favorites {

// Translates the posts feature's "not found" into this feature's own error, so callers need not
// know posts::ErrPostNotFound. Other failures pass through unchanged.
Result<void> PublishedPosts::CheckCollectable(std::int64_t post_id) {
  auto post = posts_.GetPublished(post_id);
  if (post) return {};
  if (post.error().Is(posts::ErrPostNotFound)) return Fail(ErrFavoritePostNotFound);
  return Fail(post.error());
}

// Members are built in declaration order: service_ takes references to repo_ and published_, and
// controller_ to service_, so that order must stay. `core` is kept by reference and must outlive
// the module.
FavoritesModule::FavoritesModule(const features::Core& core, posts::PostsModule& posts)
    : core_(core),
      repo_(core.db),
      published_(posts.service()),
      service_(core.db, repo_, published_),
      controller_(service_) {}

void FavoritesModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  auto folders = guards.MemberAPI(router, "/api/folders");
  folders.GET("", {Bind(controller_, &FavoriteController::ListFolders)});
  folders.POST("", {Bind(controller_, &FavoriteController::CreateFolder)});
  folders.PUT("/:id", {Bind(controller_, &FavoriteController::UpdateFolder)});
  folders.DELETE("/:id", {Bind(controller_, &FavoriteController::DeleteFolder)});
  folders.POST("/:id/posts", {Bind(controller_, &FavoriteController::AddToFolder)});
  folders.DELETE("/:id/posts/:postId", {Bind(controller_, &FavoriteController::RemoveFromFolder)});
  guards.MemberAPI(router, "/api/posts")
      .POST("/:id/favorite", {Bind(controller_, &FavoriteController::ToggleFavorite)});

  // These reads share path prefixes with the member routes above but are registered through
  // ReaderAPI: the folder list also serves visitors, for whom ListFolderItems applies the
  // public-folder rule.
  guards.ReaderAPI(router, "/api/posts")
      .GET("/:id/folder-status", {Bind(controller_, &FavoriteController::GetPostStatus)});
  guards.ReaderAPI(router, "/api/folders")
      .GET("/:id/posts", {Bind(controller_, &FavoriteController::ListFolderItems)});
}

}  // namespace lv::favorites
