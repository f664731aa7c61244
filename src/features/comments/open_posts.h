// The posts that take comments: published ones whose author allows them.
#pragma once

#include "features/comments/comment_service.h"

namespace lv::posts {
class PostService;
}

namespace lv::comments {

class OpenPosts final : public CommentablePosts {
 public:
  explicit OpenPosts(posts::PostService& posts) : posts_(posts) {}
  Result<std::int64_t> AuthorOfOpenPost(std::int64_t post_id) override;

 private:
  posts::PostService& posts_;
};

}  // namespace lv::comments
