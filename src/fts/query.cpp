/*
 * Builds the tsquery text and the highlighting list in one pass: each distinct run is cut,
 * rendered as a clause and stored together, so both results describe the same runs.
 */
#include "fts/query.h"

#include <algorithm>

namespace lv::fts {

namespace {

std::string Quoted(const std::string& lexeme) {
  std::string out = "'";
  for (char c : lexeme) {
    // Doubling keeps either character inside the quoted lexeme: a'b becomes 'a''b'.
    if (c == '\'' || c == '\\') out.push_back(c == '\'' ? '\'' : '\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string Clause(const Run& run) {
  if (!run.cjk) return Quoted(Utf8(run.chars, 0, kMaxWordChars));
  if (run.chars.size() == 1) return Quoted(Utf8(run.chars)) + ":*";
  std::string phrase;
  // Pairs overlap by one character: 分布式 gives ('分布' <-> '布式').
  for (std::size_t i = 0; i + 1 < run.chars.size(); ++i) {
    if (i > 0) phrase += " <-> ";
    phrase += Quoted(Utf8(run.chars, i, 2));
  }
  return run.chars.size() > 2 ? "(" + phrase + ")" : phrase;
}

}  // namespace

Query ParseQuery(std::string_view text) {
  Query query;
  for (Run& run : Runs(text)) {
    // Cutting precedes comparing, so words differing only after the limit count as one.
    if (!run.cjk && run.chars.size() > kMaxWordChars) run.chars.resize(kMaxWordChars);
    bool seen = std::any_of(query.runs.begin(), query.runs.end(),
                            [&](const Run& r) { return r.cjk == run.cjk && r.chars == run.chars; });
    if (seen) continue;
    // Repeats were skipped above and take no place.
    if (query.runs.size() == kMaxQueryRuns) break;
    if (!query.tsquery.empty()) query.tsquery += " & ";
    query.tsquery += Clause(run);
    query.runs.push_back(std::move(run));
  }
  return query;
}

}  // namespace lv::fts
