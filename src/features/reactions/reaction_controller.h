// Like and dislike buttons: the toggles (members) and the reader's state.
#pragma once

#include "http/context.h"

namespace lv::reactions {
class ReactionService;
}

namespace lv::reactions {

class ReactionController {
 public:
  explicit ReactionController(ReactionService& reactions) : reactions_(reactions) {}

  // POST /api/posts/:id/like: {"liked", "likes_count", "dislikes_count"}.
  void ToggleLike(http::Context& ctx);
  // POST /api/posts/:id/dislike: {"disliked", "likes_count", "dislikes_count"}.
  void ToggleDislike(http::Context& ctx);
  // GET /api/posts/:id/reaction: {"reaction", "likes_count", "dislikes_count"};
  // "none" for visitors.
  void GetReaction(http::Context& ctx);

 private:
  void Toggle(http::Context& ctx, bool like);

  ReactionService& reactions_;
};

}  // namespace lv::reactions
