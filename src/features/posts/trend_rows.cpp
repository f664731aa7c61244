/*
 * Builds the SQL for a daily series over one or more tables and turns its rows into trend points.
 */
#include "features/posts/trend_rows.h"

#include "db/row_scan.h"

namespace lv::posts {

std::string DailySeriesSql(std::initializer_list<std::string_view> tables,
                           std::string_view time_column, std::string_view summed) {
  const std::string time(time_column);
  const std::string value = summed.empty() ? "1" : std::string(summed);
  std::string rows;
  for (std::string_view table : tables) {
    // UNION ALL keeps equal rows; a plain UNION would merge two events with the same time and
    // value and lower the day's figure.
    if (!rows.empty()) rows += " UNION ALL ";
    rows += "SELECT " + time + " AS at, " + value + " AS value FROM " + std::string(table) +
            " WHERE post_id = ANY(ARRAY(SELECT id FROM posts WHERE user_id = $1)) AND " + time +
            " >= $2::timestamptz";
  }
  // Groups and sorts by the date itself and formats only the grouped days. The cast to date
  // follows the session's time zone, and days without rows do not appear.
  return "SELECT TO_CHAR(day, 'YYYY-MM-DD'), value FROM (SELECT at::date AS day, " +
         std::string(summed.empty() ? "COUNT(*)" : "SUM(value)") + " AS value FROM (" + rows +
         ") AS rows GROUP BY 1) AS days ORDER BY day";
}

std::vector<model::TrendPoint> TrendPointsOf(const pqxx::result& rows) {
  std::vector<model::TrendPoint> points;
  points.reserve(rows.size());
  for (const auto& r : rows) points.push_back({db::Text(r[0]), db::Int(r[1])});
  return points;
}

}  // namespace lv::posts
