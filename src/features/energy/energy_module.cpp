/*
 * Builds the energy feature's objects, hooks its service into check-ins and post deletions, and
 * binds its routes in three guarded groups: the member API, the staff pages and the staff API.
 */
#include "features/energy/energy_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::energy {

// Members are initialised in declaration order, so the repos exist before the service that is
// given them, and the service before the controllers.
EnergyModule::EnergyModule(const features::Core& core, posts::PostsModule& posts,
                           levels::LevelsModule& levels)
    : core_(core),
      repo_(core.db),
      fund_(core.db),
      service_(core.db, repo_, fund_, levels.service(), core.clock),
      controller_(service_),
      admin_(service_) {
  // Both features receive the address of service_, so this module must stay in place and outlive
  // their use of it.
  levels.service().SetCheckInReward(&service_);
  posts.service().SetDeletionHook(&service_);
}

void EnergyModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  auto api = guards.MemberAPI(router, "/api/energy");
  api.POST("/energize", {Bind(controller_, &EnergyController::Energize)});
  api.GET("/info", {Bind(controller_, &EnergyController::GetEnergyInfo)});
  api.GET("/logs", {Bind(controller_, &EnergyController::GetEnergyLogs)});

  auto pages = guards.AdminPages(router, "/admin");
  pages.GET("/energy", {Bind(admin_, &AdminEnergyController::EnergyPage)});
  pages.GET("/energy/logs", {Bind(admin_, &AdminEnergyController::EnergyLogPage)});
  pages.GET("/energy/fund-logs", {Bind(admin_, &AdminEnergyController::FundLogPage)});
  auto staff = guards.AdminAPI(router, "/api/admin/energy", "admin");
  staff.POST("/adjust", {Bind(admin_, &AdminEnergyController::Adjust)});
  staff.GET("/logs", {Bind(admin_, &AdminEnergyController::ListEnergyLogs)});
  staff.GET("/fund-balance", {Bind(admin_, &AdminEnergyController::FundBalance)});
  staff.GET("/fund-logs", {Bind(admin_, &AdminEnergyController::ListFundLogs)});
}

}  // namespace lv::energy
