// A point of a studio trend: one day and its value.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace lv::model {

struct TrendPoint {
  std::string date;  // YYYY-MM-DD
  std::int64_t value = 0;
};

void to_json(nlohmann::json& j, const TrendPoint& v);

}  // namespace lv::model
