// The follows feature: following members, follow buttons and the follower
// lists.
#pragma once

#include "features/core.h"
#include "features/follows/follow_controller.h"
#include "features/follows/follow_repo.h"
#include "features/follows/follow_service.h"
#include "features/notifications/notifications_module.h"
#include "http/router.h"

namespace lv::follows {

class FollowsModule {
 public:
  FollowsModule(const features::Core& core, notifications::NotificationsModule& notifications);

  void Routes(http::Router& router);

  // For the personal spaces.
  FollowService& service() { return service_; }

 private:
  const features::Core& core_;
  FollowRepo repo_;
  FollowService service_;
  FollowController controller_;
};

}  // namespace lv::follows
