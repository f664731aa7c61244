/*
 * Tells the comment service whether a post takes comments or may be read, by asking the post
 * service and translating its answers.
 */
#include "features/comments/open_posts.h"

#include "features/comments/comment_errors.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_service.h"

namespace lv::comments {

Result<std::int64_t> OpenPosts::AuthorOfOpenPost(std::int64_t post_id) {
  auto post = posts_.GetPublished(post_id);
  if (!post) {
    if (post.error().Is(posts::ErrPostNotFound)) return Fail(ErrCommentPostNotFound);
    return Fail("查询文章失败", post.error());
  }
  if (!post->allow_comment) return Fail(ErrCommentsClosed);
  return post->user_id;
}

Result<void> OpenPosts::CheckReadable(std::int64_t post_id, const Reader& reader) {
  auto post = posts_.GetByID(post_id);
  if (!post) {
    if (post.error().Is(posts::ErrPostNotFound)) return Fail(posts::ErrPostNotFound);
    return Fail("查询文章失败", post.error());
  }
  // Published posts need no look at the reader. A refusal gives the same error as a missing post,
  // so the answer does not reveal that an unpublished one exists.
  if (posts_.IsPublished(*post) ||
      posts_.IsPostAccessible(reader.user_id, reader.role, post->user_id)) {
    return {};
  }
  return Fail(posts::ErrPostNotFound);
}

}  // namespace lv::comments
