// The levels feature: experience, the daily check-in (run by the
// authentication guard on every signed-in request) and one-time tasks.
#pragma once

#include "features/core.h"
#include "features/levels/level_controller.h"
#include "features/levels/level_repo.h"
#include "features/levels/level_service.h"
#include "features/notifications/notifications_module.h"
#include "http/router.h"

namespace lv::levels {

class LevelsModule {
 public:
  // Installs the check-in into the authentication guards.
  LevelsModule(const features::Core& core, notifications::NotificationsModule& notifications);

  void Routes(http::Router& router);

  // For the features that award experience or read tasks.
  LevelService& service() { return service_; }

 private:
  const features::Core& core_;
  LevelRepo repo_;
  LevelService service_;
  LevelController controller_;
};

}  // namespace lv::levels
