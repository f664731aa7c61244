// libFuzzer target for search text analysis. Properties: the tsquery text
// is only quoted terms joined by our own operators (no text of the reader
// can become query syntax), the document vector's terms are quoted, and
// a snippet of UTF-8 text is UTF-8 made of the text's own characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fts/analyzer.h"
#include "fts/query.h"
#include "fts/snippet.h"

namespace {

// Skips one quoted term at `i`; false when there is none.
bool SkipQuoted(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] != '\'') return false;
  ++i;
  std::size_t chars = 0;
  while (i < s.size()) {
    if (s[i] == '\'') {
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        i += 2;
        ++chars;
        continue;
      }
      ++i;
      return chars > 0;
    }
    if (s[i] == '\\') ++i;
    ++i;
    ++chars;
  }
  return false;
}

// term (":*")? ((" <-> " | " & ") term)*, with "(" ")" around phrases.
bool WellFormedQuery(std::string_view s) {
  std::size_t i = 0;
  int depth = 0;
  for (;;) {
    if (i < s.size() && s[i] == '(') ++depth, ++i;
    if (!SkipQuoted(s, i)) return false;
    if (s.substr(i, 2) == ":*") i += 2;
    while (i < s.size() && s[i] == ')') --depth, ++i;
    if (depth < 0) return false;
    if (i == s.size()) return depth == 0;
    if (s.substr(i, 5) == " <-> ") {
      i += 5;
    } else if (s.substr(i, 3) == " & ") {
      i += 3;
    } else {
      return false;
    }
  }
}

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  lv::fts::Query query = lv::fts::ParseQuery(text);
  if (!query.tsquery.empty() && !WellFormedQuery(query.tsquery)) __builtin_trap();
  if (query.runs.size() > lv::fts::kMaxQueryRuns) __builtin_trap();

  std::string vector = lv::fts::DocumentVector(text.substr(0, size / 3), text.substr(size / 3));
  if (!vector.empty() && vector.front() != '\'') __builtin_trap();

  std::string joined;
  for (const auto& part : lv::fts::Snippet(text, query.runs, 40)) joined += part.text;
  if (ValidUtf8(text) && !ValidUtf8(joined)) __builtin_trap();
  return 0;
}
