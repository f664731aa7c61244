// The back office's announcements: the page and its API (moderators up).
#pragma once

#include "http/context.h"

namespace lv::announcements {

class AnnouncementService;

class AnnouncementController {
 public:
  explicit AnnouncementController(AnnouncementService& service) : service_(service) {}

  void Page(http::Context& ctx);    // GET /admin/announcements
  void List(http::Context& ctx);    // GET /api/admin/announcements
  void Create(http::Context& ctx);  // POST /api/admin/announcements
  void Update(http::Context& ctx);  // PUT /api/admin/announcements/:id
  void Delete(http::Context& ctx);  // DELETE /api/admin/announcements/:id

 private:
  AnnouncementService& service_;
};

}  // namespace lv::announcements
