/*
 * Replaces j with a two-key object, date and value.
 */
#include "model/trend.h"

#include <nlohmann/json.hpp>

namespace lv::model {

void to_json(nlohmann::json& j, const TrendPoint& v) { j = {{"date", v.date}, {"value", v.value}}; }

}  // namespace lv::model
