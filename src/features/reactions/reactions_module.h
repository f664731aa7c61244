// The reactions feature: likes and dislikes of posts and the daily like
// summaries behind the like notices.
#pragma once

#include "features/core.h"
#include "features/posts/posts_module.h"
#include "features/reactions/reaction_controller.h"
#include "features/reactions/reaction_repo.h"
#include "features/reactions/reaction_service.h"
#include "http/router.h"

namespace lv::reactions {

// Posts every reader can see, through the posts feature.
class VisiblePosts final : public ReactablePosts {
 public:
  explicit VisiblePosts(posts::PostService& posts) : posts_(posts) {}
  Result<std::int64_t> AuthorOfVisiblePost(std::int64_t post_id) override;

 private:
  posts::PostService& posts_;
};

class ReactionsModule {
 public:
  ReactionsModule(const features::Core& core, posts::PostsModule& posts);

  void Routes(http::Router& router);

  // For the features that read likes (studio trends).
  ReactionRepo& store() { return repo_; }

 private:
  const features::Core& core_;
  ReactionRepo repo_;
  VisiblePosts visible_posts_;
  ReactionService service_;
  ReactionController controller_;
};

}  // namespace lv::reactions
