// The studio's daily trends of an author's posts. The series come from the
// features that build on posts (energy, comments, likes, favourites), so
// the studio asks for them through this interface and the trends feature
// installs itself.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/trend.h"

namespace lv::posts {

// Days with data only, oldest first; JSON keys energy, comments, likes,
// favorites, views.
struct TrendResult {
  std::vector<model::TrendPoint> energy;  // tenths energised
  std::vector<model::TrendPoint> comments;
  std::vector<model::TrendPoint> likes;
  std::vector<model::TrendPoint> favorites;
  std::vector<model::TrendPoint> views;
};

class TrendsSource {
 public:
  virtual ~TrendsSource() = default;
  // Since the start of `since` (YYYY-MM-DD), days as the database forms them.
  [[nodiscard]] virtual Result<TrendResult> GetTrends(std::int64_t user_id,
                                                      const std::string& since) = 0;
};

void to_json(nlohmann::json& j, const TrendResult& v);

}  // namespace lv::posts
