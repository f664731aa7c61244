// The notifications feature: the notices other features create, the message
// centre that shows them, and the daily like notices.
#pragma once

#include "features/core.h"
#include "features/notifications/message_controller.h"
#include "features/notifications/notification_repo.h"
#include "features/notifications/notification_service.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::notifications {

class NotificationsModule {
 public:
  // Installs itself as the posts' moderation notifier.
  NotificationsModule(const features::Core& core, posts::PostsModule& posts);

  void Routes(http::Router& router);

  // For the features that notify.
  NotificationService& service() { return service_; }

 private:
  const features::Core& core_;
  NotificationRepo repo_;
  NotificationService service_;
  MessageController messages_;
};

}  // namespace lv::notifications
