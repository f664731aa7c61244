// The announcements feature: the back office's announcements and the home
// page's banners (installed into the posts feature).
#pragma once

#include "features/announcements/announcement_controller.h"
#include "features/announcements/announcement_repo.h"
#include "features/announcements/announcement_service.h"
#include "features/core.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::announcements {

class AnnouncementsModule {
 public:
  AnnouncementsModule(const features::Core& core, posts::PostsModule& posts);
  void Routes(http::Router& router);

 private:
  const features::Core& core_;
  AnnouncementRepo repo_;
  AnnouncementService service_;
  AnnouncementController controller_;
};

}  // namespace lv::announcements
