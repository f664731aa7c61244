/*
 * Builds the follows feature from the shared core and registers its routes: three reads under
 * ReaderAPI and the follow toggle under MemberAPI. The repo, service and controller hold
 * references to one another, so their declaration order in the class is also the construction
 * order they need.
 */
#include "features/follows/follows_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::follows {

FollowsModule::FollowsModule(const features::Core& core,
                             notifications::NotificationsModule& notifications)
    : core_(core), repo_(core.db), service_(core.db, repo_), controller_(service_) {
  // Toggle skips the notice while the notifier is null, so this call is what turns follow notices
  // on.
  service_.SetNotifier(&notifications.service());
}

void FollowsModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  auto lists = guards.ReaderAPI(router, "/api/users/:uid");
  lists.GET("/follow-status", {Bind(controller_, &FollowController::GetStatus)});
  lists.GET("/followers", {Bind(controller_, &FollowController::Followers)});
  lists.GET("/following", {Bind(controller_, &FollowController::Following)});
  guards.MemberAPI(router, "/api/users")
      .POST("/:uid/follow", {Bind(controller_, &FollowController::Toggle)});
}

}  // namespace lv::follows
