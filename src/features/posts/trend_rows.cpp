#include "features/posts/trend_rows.h"

#include "db/row_scan.h"

namespace lv::posts {

std::vector<model::TrendPoint> TrendPointsOf(const pqxx::result& rows) {
  std::vector<model::TrendPoint> points;
  points.reserve(rows.size());
  for (const auto& r : rows) points.push_back({db::Text(r[0]), db::Int(r[1])});
  return points;
}

}  // namespace lv::posts
