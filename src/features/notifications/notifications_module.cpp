/*
 * Wires the notification store, service and message controller together and registers the message
 * centre's routes. Building the module also makes its service the notifier of the posts feature,
 * so moderation there produces notices through the same store that the message routes read.
 */
#include "features/notifications/notifications_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::notifications {

// The members are built in their declared order: service_ refers to repo_, and messages_ to
// service_, so reordering the declarations would break this. The posts service receives a pointer
// into this module, which must therefore outlive its use there.
NotificationsModule::NotificationsModule(const features::Core& core, posts::PostsModule& posts)
    : core_(core), repo_(core.db), service_(core.db, repo_), messages_(service_) {
  posts.service().SetNotifier(&service_);
}

void NotificationsModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  // The page sends visitors to the login page itself.
  guards.Pages(router, "/").GET("/messages", {Bind(messages_, &MessageController::MessagesPage)});
  auto api = guards.MemberAPI(router, "/api/messages");
  api.GET("/unread", {Bind(messages_, &MessageController::UnreadCount)});
  api.POST("/:id/read", {Bind(messages_, &MessageController::MarkRead)});
  // No clash with "/:id/read": this path has one segment after the prefix, that one has two.
  api.POST("/read-all", {Bind(messages_, &MessageController::MarkAllRead)});
}

}  // namespace lv::notifications
