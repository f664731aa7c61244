// The space feature: every member's personal space page.
#pragma once

#include "features/accounts/accounts_module.h"
#include "features/core.h"
#include "features/favorites/favorites_module.h"
#include "features/follows/follows_module.h"
#include "features/posts/posts_module.h"
#include "features/space/space_controller.h"
#include "features/space/space_repo.h"
#include "features/space/space_service.h"
#include "http/router.h"

namespace lv::space {

// Owns the feature's three layers and borrows everything else, so the core and the other modules
// must outlive it.
class SpaceModule {
 public:
  SpaceModule(const features::Core& core, accounts::AccountsModule& accounts,
              posts::PostsModule& posts, follows::FollowsModule& follows,
              favorites::FavoritesModule& favorites);

  void Routes(http::Router& router);

 private:
  const features::Core& core_;
  // Keep this order: members are initialised as declared, and service_ takes a reference to repo_,
  // as controller_ does to service_.
  SpaceRepo repo_;
  SpaceService service_;
  SpaceController controller_;
};

}  // namespace lv::space
