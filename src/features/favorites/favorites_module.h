// The favourites feature: folders, collecting posts, public folder lists.
#pragma once

#include "features/core.h"
#include "features/favorites/favorite_controller.h"
#include "features/favorites/favorite_repo.h"
#include "features/favorites/favorite_service.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::favorites {

// Published posts, through the posts feature.
class PublishedPosts final : public CollectablePosts {
 public:
  explicit PublishedPosts(posts::PostService& posts) : posts_(posts) {}
  Result<void> CheckCollectable(std::int64_t post_id) override;

 private:
  posts::PostService& posts_;
};

class FavoritesModule {
 public:
  FavoritesModule(const features::Core& core, posts::PostsModule& posts);

  void Routes(http::Router& router);

  FavoriteService& service() { return service_; }
  // For the features that read collections (studio trends).
  FavoriteRepo& store() { return repo_; }

 private:
  const features::Core& core_;
  FavoriteRepo repo_;
  PublishedPosts published_;
  FavoriteService service_;
  FavoriteController controller_;
};

}  // namespace lv::favorites
