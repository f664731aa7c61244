/*
 * Wires the space feature together: repository, service and controller are stacked here, borrowing
 * stores and services from four other modules.
 */
#include "features/space/space_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::space {

// The borrowed modules must be constructed earlier and outlive this one.
SpaceModule::SpaceModule(const features::Core& core, accounts::AccountsModule& accounts,
                         posts::PostsModule& posts, follows::FollowsModule& follows,
                         favorites::FavoritesModule& favorites)
    : core_(core),
      repo_(core.db),
      service_(repo_, accounts.users(), posts.store()),
      controller_(service_, follows.service(), favorites.service()) {}

void SpaceModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  auto pages = guards.Pages(router, "/space");
  pages.GET("", {Bind(controller_, &SpaceController::MySpace)});
  pages.GET("/:uid", {Bind(controller_, &SpaceController::ShowSpace)});
  // The privacy switch sits behind the member guard, and the handler still checks the sign-in
  // itself to get the uid.
  guards.MemberAPI(router, "/api/space")
      .PUT("/privacy", {Bind(controller_, &SpaceController::UpdatePrivacy)});
}

}  // namespace lv::space
