/*
 * Wires the reactions feature together and registers its routes: reading one's reaction goes
 * through the reader guard, both toggles through the member guard.
 */
#include "features/reactions/reactions_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::reactions {

Result<std::int64_t> VisiblePosts::AuthorOfVisiblePost(std::int64_t post_id) {
  auto post = posts_.GetPublished(post_id);
  if (!post) return Fail(post.error());
  return post->user_id;
}

// Members are built in the order the class declares them; the service takes references to the repo
// and the post adapter, so both must come before it.
ReactionsModule::ReactionsModule(const features::Core& core, posts::PostsModule& posts)
    : core_(core),
      repo_(core.db),
      visible_posts_(posts.service()),
      service_(core.db, repo_, visible_posts_, core.clock),
      controller_(service_) {}

void ReactionsModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  guards.ReaderAPI(router, "/api/posts")
      .GET("/:id/reaction", {Bind(controller_, &ReactionController::GetReaction)});
  auto members = guards.MemberAPI(router, "/api/posts");
  members.POST("/:id/like", {Bind(controller_, &ReactionController::ToggleLike)});
  members.POST("/:id/dislike", {Bind(controller_, &ReactionController::ToggleDislike)});
}

}  // namespace lv::reactions
