// Reading the rows of a trend query, (day text, value), as trend points:
// shared by the features whose stores answer the studio's series.
#pragma once

#include <pqxx/result>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/trend.h"

namespace lv::posts {

// The day query of one series over the posts of author $1 since $2: the
// rows of `tables` whose `time_column` falls in the period, counted per day,
// or with `summed` their sum of that column. Every table has an index on
// (post_id, time_column): the author's post ids are handed to it as an
// array, so each post's range is read from the index rather than the whole
// table joined when most of its rows fall in the period, and only the days
// found are formatted. Table and column names are program text.
std::string DailySeriesSql(std::initializer_list<std::string_view> tables,
                           std::string_view time_column, std::string_view summed = {});

std::vector<model::TrendPoint> TrendPointsOf(const pqxx::result& rows);

}  // namespace lv::posts
