// GET /search (the results page) and GET /api/search (the same in the JSON
// envelope).
#pragma once

#include "features/search/search_service.h"
#include "http/context.h"

namespace lv::search {

class SearchController {
 public:
  explicit SearchController(SearchService& service) : service_(service) {}

  void Page(http::Context& ctx);
  void Api(http::Context& ctx);

 private:
  SearchService& service_;
};

}  // namespace lv::search
