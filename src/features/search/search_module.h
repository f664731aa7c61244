// The search feature: the results page, its API, the results cache (cleared
// by every change of the public list) and the back-fill of older posts.
#pragma once

#include "features/core.h"
#include "features/posts/posts_module.h"
#include "features/search/search_backfill.h"
#include "features/search/search_controller.h"
#include "features/search/search_repo.h"
#include "features/search/search_service.h"
#include "http/router.h"

namespace lv::search {

class SearchModule {
 public:
  SearchModule(const features::Core& core, posts::PostsModule& posts);
  void Routes(http::Router& router);

  SearchService& service() { return service_; }
  SearchBackfill& backfill() { return backfill_; }

 private:
  const features::Core& core_;
  SearchRepo repo_;
  SearchService service_;
  SearchController controller_;
  SearchBackfill backfill_;
};

}  // namespace lv::search
