// The energy feature: the currency, energising, the community fund and its
// ledgers, and the staff pages of the economy. It pays the check-in's
// energy and charges post deletions, installing itself into the levels and
// posts features it builds on.
#pragma once

#include "features/core.h"
#include "features/energy/energy_controller.h"
#include "features/energy/energy_repo.h"
#include "features/energy/energy_service.h"
#include "features/levels/levels_module.h"
#include "features/posts/posts_module.h"
#include "http/router.h"

namespace lv::energy {

class EnergyModule {
 public:
  EnergyModule(const features::Core& core, posts::PostsModule& posts, levels::LevelsModule& levels);

  void Routes(http::Router& router);

  EnergyService& service() { return service_; }
  // For the features that read energising (studio trends).
  EnergyRepo& store() { return repo_; }

 private:
  const features::Core& core_;
  EnergyRepo repo_;
  FundRepo fund_;
  EnergyService service_;
  EnergyController controller_;
  AdminEnergyController admin_;
};

}  // namespace lv::energy
