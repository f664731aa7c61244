// Highlighting for search results, as data: a text split into parts, the
// parts that match a query run marked, for the template to render (it
// escapes every part; no HTML is built here).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fts/analyzer.h"

namespace lv::fts {

struct Part {
  std::string text;
  bool hit = false;
};

// `text` whole, with every occurrence of a query run marked (folded as the
// analysis folds: "ＳＱＬ" in the text matches the query "sql"). Word runs
// match whole words only; CJK runs match anywhere. Invalid UTF-8 is dropped.
std::vector<Part> Highlight(std::string_view text, const std::vector<Run>& query_runs);

// About `max_chars` characters of `text` around its first match (from the
// beginning when nothing matches), highlighted, with "…" where cut.
std::vector<Part> Snippet(std::string_view text, const std::vector<Run>& query_runs,
                          std::size_t max_chars);

}  // namespace lv::fts
