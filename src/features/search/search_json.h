// Search results as JSON: one result for the page's template, and a whole
// page as the API's data.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "features/search/search_service.h"

namespace lv::search {

// For the page: the date alone, in the site's zone. For the API: the time
// in RFC 3339 and the plain title beside its parts.
nlohmann::json ResultJson(const SearchResult& r, bool for_page);

// {"items": [...], "total", "capped", "page", "page_size", "total_pages"}.
std::string ApiData(const SearchPage& page);

}  // namespace lv::search
