// Text analysis for search: runs and folding, the document's terms, queries
// built from hostile text, and highlighting on the original characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fts/analyzer.h"
#include "fts/query.h"
#include "fts/snippet.h"

namespace lv::fts {
namespace {

std::vector<std::string> RunTexts(std::string_view text) {
  std::vector<std::string> out;
  for (const Run& r : Runs(text)) out.push_back((r.cjk ? "C:" : "W:") + Utf8(r.chars));
  return out;
}

TEST(AnalyzerTest, RunsFoldWidthAndCaseAndSplitOnEverythingElse) {
  struct Case {
    std::string text;
    std::vector<std::string> runs;
  } cases[] = {
      {"支持中文吗？PostgreSQL 15", {"C:支持中文吗", "W:postgresql", "W:15"}},
      {"ＰｏｓｔｇｒｅＳＱＬ１５", {"W:postgresql15"}},  // full-width letters and digits
      {"数据库\u3000性能", {"C:数据库", "C:性能"}},      // ideographic space
      {"C++/Go、Rust!", {"W:c", "W:go", "W:rust"}},
      {"café naïve", {"W:café", "W:naïve"}},
      {"すし와김치", {"C:すし와김치"}},
      {"a\xff\xfe"
       "b\xed\xa0\x80"
       "c",
       {"W:a", "W:b", "W:c"}},  // broken UTF-8 and a surrogate
      {"…！？", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunTexts(c.text), c.runs) << c.text;
}

TEST(AnalyzerTest, DocumentVectorHasBigramsWeightsAndGapsBetweenRuns) {
  // Title "中文" (A): bigram at 1, last character at 2; the body starts
  // after a gap, and each run after another.
  EXPECT_EQ(DocumentVector("中文", "数据库, SQL"),
            "'sql':9 '中文':1A '库':7 '据库':6 '数据':5 '文':2A");
  EXPECT_EQ(DocumentVector("", "它"), "'它':2");
  // Quotes and backslashes cannot be terms, so the text stays well formed.
  EXPECT_EQ(DocumentVector("it's \\ok", ""), "'it':1A 'ok':5A 's':3A");
}

TEST(AnalyzerTest, VeryLongBodiesStopAtTheLastPosition) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "w" + std::to_string(i) + " ";
  std::string vector = DocumentVector("标题", body);
  EXPECT_NE(vector.find("'w0':"), std::string::npos);
  EXPECT_EQ(vector.find("'w19999':"), std::string::npos);
}

TEST(QueryTest, TextBecomesASafeQuery) {
  struct Case {
    std::string text;
    std::string tsquery;
  } cases[] = {
      {"中文", "'中文'"},
      {"数据库", "('数据' <-> '据库')"},
      {"中", "'中':*"},
      {"PostgreSQL 性能", "'postgresql' & '性能'"},
      {"ＰｏｓｔｇｒｅＳＱＬ", "'postgresql'"},
      {"go", "'go'"},
      {"a & b | !c <-> (d):*", "'a' & 'b' & 'c' & 'd'"},
      {"'; DROP TABLE posts; --", "'drop' & 'table' & 'posts'"},
      {"性能 性能 ！性能", "'性能'"},
      {"！？……", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseQuery(c.text).tsquery, c.tsquery) << c.text;
}

TEST(QueryTest, RunsBeyondTheLimitAreIgnored) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "w" + std::to_string(i) + " ";
  EXPECT_EQ(ParseQuery(text).runs.size(), kMaxQueryRuns);
}

std::string Render(const std::vector<Part>& parts) {
  std::string out;
  for (const Part& p : parts) out += p.hit ? "[" + p.text + "]" : p.text;
  return out;
}

TEST(SnippetTest, HighlightMarksMatchesOnTheOriginalCharacters) {
  struct Case {
    std::string text;
    std::string query;
    std::string marked;
  } cases[] = {
      {"支持中文吗", "中文", "支持[中文]吗"},
      {"分布式数据库系统和数据库", "数据库", "分布式[数据库]系统和[数据库]"},
      {"ＰｏｓｔｇｒｅＳＱＬ 很快", "postgresql", "[ＰｏｓｔｇｒｅＳＱＬ] 很快"},
      {"Go and Gopher", "go", "[Go] and Gopher"},  // whole words only
      {"<b>中文</b>", "中文", "<b>[中文]</b>"},    // parts are text; the template escapes
      {"没有", "中文", "没有"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Render(Highlight(c.text, ParseQuery(c.query).runs)), c.marked) << c.text;
  }
}

TEST(SnippetTest, SnippetIsAWindowAroundTheFirstMatch) {
  std::string before(300, 'x');
  std::string text = before + " 关键词 " + std::string(300, 'y');
  std::string snippet = Render(Snippet(text, ParseQuery("关键词").runs, 40));
  EXPECT_EQ(snippet.rfind("…", 0), 0u) << snippet;
  EXPECT_NE(snippet.find("[关键词]"), std::string::npos);
  EXPECT_EQ(snippet.substr(snippet.size() - 3), "…");
  // Without a match: the beginning.
  EXPECT_EQ(Render(Snippet("短文", ParseQuery("别的").runs, 40)), "短文");
  // Never cuts a character in half.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "汉";
  for (const Part& p : Snippet(cjk, {}, 10)) EXPECT_EQ(p.text.size() % 3, 0u) << p.text;
}

}  // namespace
}  // namespace lv::fts
