// Reading the rows of a trend query, (day text, value), as trend points:
// shared by the features whose stores answer the studio's series.
#pragma once

#include <pqxx/result>
#include <vector>

#include "model/trend.h"

namespace lv::posts {

std::vector<model::TrendPoint> TrendPointsOf(const pqxx::result& rows);

}  // namespace lv::posts
