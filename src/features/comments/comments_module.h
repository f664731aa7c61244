// The comments feature: threads under posts with mentions, the member search
// of the mention picker, and the back-office comment list.
#pragma once

#include "features/comments/comment_controller.h"
#include "features/comments/comment_repo.h"
#include "features/comments/comment_service.h"
#include "features/comments/open_posts.h"
#include "features/core.h"
#include "features/notifications/notifications_module.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::comments {

class CommentsModule {
 public:
  CommentsModule(const features::Core& core, posts::PostsModule& posts,
                 notifications::NotificationsModule& notifications);

  void Routes(http::Router& router);

  // For the features that read comments (studio trends).
  CommentRepo& store() { return repo_; }

 private:
  const features::Core& core_;
  CommentRepo repo_;
  OpenPosts open_posts_;
  CommentService service_;
  CommentController comments_;
  AdminCommentController admin_;
};

}  // namespace lv::comments
