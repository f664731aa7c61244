/*
 * Builds the comments feature from its store, post checks, service and controllers, and binds its
 * URLs to the handlers. The member and back-office controllers share one service, so the same
 * rules stand behind both.
 */
#include "features/comments/comments_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::comments {

// Members are built in the order the class declares them, so repo_ and open_posts_ exist before
// service_ takes references to them. The posts and notifications modules must outlive this one, as
// their services are held, not copied.
CommentsModule::CommentsModule(const features::Core& core, posts::PostsModule& posts,
                               notifications::NotificationsModule& notifications)
    : core_(core),
      repo_(core.db),
      open_posts_(posts.service()),
      service_(core.db, repo_, open_posts_, &notifications.service()),
      comments_(service_),
      admin_(service_) {}

void CommentsModule::Routes(http::Router& router) {
  using http::Bind;
  // The `:id` in these paths is a post under /api/posts but a comment under /api/comments.
  const auto& guards = core_.guards;

  // Threads are public; the session, if any, opens the threads of posts not
  // yet published to their author and staff.
  auto threads = guards.ReaderAPI(router, "/api/posts");
  threads.GET("/:id/comments", {Bind(comments_, &CommentController::ListRootComments)});
  threads.GET("/:id/comments/:root_id/replies", {Bind(comments_, &CommentController::ListReplies)});

  guards.MemberAPI(router, "/api/posts")
      .POST("/:id/comments", {Bind(comments_, &CommentController::CreateRoot)});
  auto writing = guards.MemberAPI(router, "/api/comments");
  writing.POST("/:id/reply", {Bind(comments_, &CommentController::CreateReply)});
  writing.DELETE("/:id", {Bind(comments_, &CommentController::Delete)});
  guards.MemberAPI(router, "/api/users")
      .GET("/search", {Bind(comments_, &CommentController::SearchUsers)});

  guards.AdminPages(router, "/admin")
      .GET("/comments", {Bind(admin_, &AdminCommentController::CommentsPage)});
  auto staff = guards.AdminAPI(router, "/api/admin/comments", "admin");
  staff.GET("", {Bind(admin_, &AdminCommentController::ListComments)});
  staff.DELETE("/:id", {Bind(admin_, &AdminCommentController::Delete)});
}

}  // namespace lv::comments
