// The message centre: its page with tabs and paging, the unread count for
// the header badge, and marking read. Guards (login, CSRF) are the route
// table's; the page redirects visitors to the login page.
#pragma once

#include "http/context.h"

namespace lv::notifications {
class NotificationService;
}

namespace lv::notifications {

class MessageController {
 public:
  explicit MessageController(NotificationService& notifications) : notifications_(notifications) {}

  // GET /messages?tab=&page=: "messages/index.html"; an empty list when the
  // notifications cannot be read. Opening the page marks nothing read.
  void MessagesPage(http::Context& ctx);
  // GET /api/messages/unread: {"unread": n}, 0 when it cannot be counted.
  void UnreadCount(http::Context& ctx);
  // POST /api/messages/:id/read: 400 "消息 ID 无效"; 500 "操作失败".
  void MarkRead(http::Context& ctx);
  // POST /api/messages/read-all: 500 "操作失败".
  void MarkAllRead(http::Context& ctx);

 private:
  NotificationService& notifications_;
};

}  // namespace lv::notifications
