// The posts that take comments (published ones whose author allows them)
// and whose threads may be read.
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
  Result<void> CheckReadable(std::int64_t post_id, const Reader& reader) override;

 private:
  posts::PostService& posts_;
};

}  // namespace lv::comments
