// A reader's search text turned into a PostgreSQL tsquery, analysed as the
// posts are (see analyzer.h): the bigrams of one CJK run must stand next to
// each other in order, a lone CJK character matches any term it begins (or
// the last character of a run), and every run is required. Punctuation and
// operators typed by the reader are separators, never query syntax, so no
// text can make the query fail to parse or mean something else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fts/analyzer.h"

namespace lv::fts {

// At most this many runs of a query are used; the rest are ignored.
inline constexpr std::size_t kMaxQueryRuns = 16;

struct Query {
  // The tsquery text for a `$n::tsquery` parameter; empty when the text
  // holds no term (only punctuation, say), which finds nothing.
  std::string tsquery;
  // The distinct runs looked for, in order, for highlighting.
  std::vector<Run> runs;
};

Query ParseQuery(std::string_view text);

}  // namespace lv::fts
