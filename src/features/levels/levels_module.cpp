/*
 * Wires the levels feature together and serves the check-in and level info under /api/level, both
 * behind the member guard.
 */
#include "features/levels/levels_module.h"

#include "db/pool.h"
#include "middleware/auth.h"
#include "middleware/rate_limiter.h"
#include "middleware/route_guards.h"

namespace lv::levels {

LevelsModule::LevelsModule(const features::Core& core,
                           notifications::NotificationsModule& notifications)
    : core_(core),
      repo_(core.db),
      service_(core.db, repo_, &notifications.service(), core.clock),
      controller_(service_) {
  // The authentication guard keeps a pointer to service_, which makes every signed-in request a
  // possible check-in, not just calls to the route below.
  core.auth.SetDailyCheckIn(&service_);
}

void LevelsModule::Routes(http::Router& router) {
  using http::Bind;
  auto api = core_.guards.MemberAPI(router, "/api/level");
  api.POST("/checkin", {middleware::SensitiveRateLimit(core_.rate_limiter),
                        Bind(controller_, &LevelController::CheckIn)});
  api.GET("/info", {Bind(controller_, &LevelController::GetLevel)});
}

}  // namespace lv::levels
