/*
 * Writes the five daily series as one JSON object; a series without data becomes an empty array.
 */
#include "features/posts/trends_source.h"

#include <nlohmann/json.hpp>

namespace lv::posts {

void to_json(nlohmann::json& j, const TrendResult& v) {
  j = {{"energy", v.energy},
       {"comments", v.comments},
       {"likes", v.likes},
       {"favorites", v.favorites},
       {"views", v.views}};
}

}  // namespace lv::posts
