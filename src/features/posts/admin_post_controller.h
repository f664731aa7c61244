// Moderation of posts in the back office: the list page and the review,
// lock, pin and restore actions.
#pragma once

#include "http/context.h"

namespace lv::posts {
class PostService;
class TagService;
}  // namespace lv::posts

namespace lv::posts {

class AdminPostController {
 public:
  AdminPostController(PostService& posts, TagService& tags) : posts_(posts), tags_(tags) {}

  void PostsPage(http::Context& ctx);  // GET /admin/posts

  // POST /api/admin/posts/:id/...
  void Approve(http::Context& ctx);
  void Reject(http::Context& ctx);
  void Lock(http::Context& ctx);
  void Unlock(http::Context& ctx);
  void Pin(http::Context& ctx);
  void Unpin(http::Context& ctx);
  void Restore(http::Context& ctx);

 private:
  PostService& posts_;
  TagService& tags_;
};

}  // namespace lv::posts
