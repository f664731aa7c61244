// The trends feature: the studio's daily series, installed into the posts
// feature's studio.
#pragma once

#include "features/comments/comments_module.h"
#include "features/core.h"
#include "features/energy/energy_module.h"
#include "features/favorites/favorites_module.h"
#include "features/posts/posts_module.h"
#include "features/reactions/reactions_module.h"
#include "features/trends/trends_service.h"
#include "http/router.h"

namespace lv::trends {

class TrendsModule {
 public:
  TrendsModule(const features::Core& core, posts::PostsModule& posts, comments::CommentsModule& comments,
               reactions::ReactionsModule& reactions, favorites::FavoritesModule& favorites,
               energy::EnergyModule& energy);

  // The trends route belongs to the studio; nothing of its own.
  void Routes(http::Router&) {}

 private:
  TrendsService service_;
};

}  // namespace lv::trends
