/*
 * Builds the announcements feature from the shared core, installs its service as the posts
 * feature's announcement source, and registers the page and API routes.
 */
#include "features/announcements/announcements_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::announcements {

AnnouncementsModule::AnnouncementsModule(const features::Core& core, posts::PostsModule& posts)
    : core_(core), repo_(core.db), service_(repo_, core.clock), controller_(service_) {
  // Hands over a pointer to a member, so this module must stay in place and alive as long as posts
  // may use it.
  posts.SetAnnouncementSource(&service_);
}

void AnnouncementsModule::Routes(http::Router& router) {
  using http::Bind;
  core_.guards.AdminPages(router, "/admin")
      .GET("/announcements", {Bind(controller_, &AnnouncementController::Page)});
  auto staff = core_.guards.AdminAPI(router, "/api/admin/announcements", "moderator");
  staff.GET("", {Bind(controller_, &AnnouncementController::List)});
  staff.POST("", {Bind(controller_, &AnnouncementController::Create)});
  staff.PUT("/:id", {Bind(controller_, &AnnouncementController::Update)});
  staff.DELETE("/:id", {Bind(controller_, &AnnouncementController::Delete)});
}

}  // namespace lv::announcements
