// Text analysis for full-text search, the same for the posts indexed and
// the queries that look for them, so that both sides agree term for term.
//
// Text is split into runs. Chinese, Japanese and Korean characters form CJK
// runs, indexed as overlapping character bigrams ("分布式" -> "分布", "布式"),
// which finds words without a dictionary; a lone CJK character is a term of
// its own. Letters and digits of other scripts form word runs, one term
// each. Full-width forms are folded to ASCII and ASCII is lower-cased first,
// so "ＰｏｓｔｇｒｅＳＱＬ" and "postgresql" are the same term. Everything
// else (punctuation, symbols, spaces, broken UTF-8) separates runs and is
// never a term. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lv::fts {

// A maximal stretch of CJK characters or of word characters.
struct Run {
  bool cjk = false;
  std::vector<char32_t> chars;  // folded
  std::size_t begin = 0;        // byte range in the analysed text
  std::size_t end = 0;
};

// The runs of `text` in order.
std::vector<Run> Runs(std::string_view text);

// Folds one code point as the analysis does: full-width ASCII forms to
// ASCII, ASCII capitals to small letters.
char32_t Fold(char32_t c);

// UTF-8 of `chars`.
std::string Utf8(const std::vector<char32_t>& chars, std::size_t from = 0,
                 std::size_t count = std::string::npos);

// Words longer than this many characters are cut to it, on both sides.
inline constexpr std::size_t kMaxWordChars = 60;

// The tsvector text of a post: title terms weighted A, body terms
// unweighted (D), with positions. Terms past PostgreSQL's last position
// (16383) are left out, so a very long body is indexed by its beginning.
// The result is data for a `$n::tsvector` parameter, never SQL.
std::string DocumentVector(std::string_view title, std::string_view body);

}  // namespace lv::fts
