// The comment API of the post page: the thread lists (public), writing,
// replying and deleting (members), and the member search of the mention
// picker. Guards are the route table's.
#pragma once

#include "http/context.h"

namespace lv::comments {
class CommentService;
}

namespace lv::comments {

class CommentController {
 public:
  explicit CommentController(CommentService& comments) : comments_(comments) {}

  // GET /api/posts/:id/comments?page=&page_size=: roots newest first.
  void ListRootComments(http::Context& ctx);
  // GET /api/posts/:id/comments/:root_id/replies: every visible reply, or
  // one page of them when `page` is given.
  void ListReplies(http::Context& ctx);
  // POST /api/posts/:id/comments, body {"body": text}.
  void CreateRoot(http::Context& ctx);
  // POST /api/comments/:id/reply, body {"body": text}.
  void CreateReply(http::Context& ctx);
  // DELETE /api/comments/:id: the author, or an administrator.
  void Delete(http::Context& ctx);
  // GET /api/users/search?q=: up to 5 members for the mention picker.
  void SearchUsers(http::Context& ctx);

 private:
  CommentService& comments_;
};

// The back-office comment list and deletion.
class AdminCommentController {
 public:
  explicit AdminCommentController(CommentService& comments) : comments_(comments) {}

  void CommentsPage(http::Context& ctx);  // GET /admin/comments
  void ListComments(http::Context& ctx);  // GET /api/admin/comments
  void Delete(http::Context& ctx);        // DELETE /api/admin/comments/:id

 private:
  CommentService& comments_;
};

}  // namespace lv::comments
