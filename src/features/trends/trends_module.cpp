/*
 * Builds the trends service from five features' stores and the core clock, then hands it to the
 * posts module.
 */
#include "features/trends/trends_module.h"

namespace lv::trends {

TrendsModule::TrendsModule(const features::Core& core, posts::PostsModule& posts, comments::CommentsModule& comments,
                           reactions::ReactionsModule& reactions,
                           favorites::FavoritesModule& favorites, energy::EnergyModule& energy)
    : service_(energy.store(), comments.store(), reactions.store(), favorites.store(),
               posts.store(), core.clock) {
  // Posts receives a pointer into this module, which must stay in place while posts uses it.
  posts.SetTrendsSource(&service_);
}

}  // namespace lv::trends
