/*
 * Assembles search from repository, caching service, controller and back-fill, and registers the
 * page and the API under separate guards.
 */
#include "features/search/search_module.h"

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::search {

namespace {

// Results are kept a minute, or until the public list changes.
constexpr std::chrono::seconds kResultsTTL{60};

}  // namespace

// The back-fill starts its thread while being constructed and uses the repo, so it is declared
// after it and, destroyed first, joins before the repo goes.
SearchModule::SearchModule(const features::Core& core, posts::PostsModule& posts)
    : core_(core),
      repo_(core.db),
      service_(repo_, core.clock, kResultsTTL),
      controller_(service_),
      backfill_(repo_) {
  posts.service().OnListingChanged([this] { service_.Forget(); });
}

void SearchModule::Routes(http::Router& router) {
  using http::Bind;
  core_.guards.Pages(router, "/").GET("/search", {Bind(controller_, &SearchController::Page)});
  core_.guards.PublicAPI(router, "/api")
      .GET("/search", {Bind(controller_, &SearchController::Api)});
}

}  // namespace lv::search
