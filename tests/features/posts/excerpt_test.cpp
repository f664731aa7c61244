// Excerpts: Markdown marks stripped line by line, 300 code points at most.
#include "features/posts/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace lv::posts {
namespace {

// Runs MakeExcerpt over tables of Markdown and expected text, first for which marks vanish and
// then for where the cut falls. Repeat builds the long inputs from a unit that may be several
// bytes, so that counting bytes instead of characters would fail.
std::string Repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(ExcerptTest, StripsMarksLineByLine) {
  struct Case {
    const char* markdown;
    const char* excerpt;
  };
  // Removing inline code leaves the spaces on both sides, hence two in "a  b". A list mark is
  // stripped once per line: "- - -" is no rule here and becomes "- -".
  const Case cases[] = {
      {"", ""},
      {"# Title\n\nSome **bold** and *it* text", "Title Some bold and it text"},
      {"###### six\n####### seven", "six ####### seven"},
      {"#nospace", "#nospace"},
      {"a ```x = 1``` b", "a  b"},
      {"```\ncode line\n```", "``` code line ```"},  // a fence over lines stays as text
      {"use `x*y` now", "use  now"},
      {"![alt](a.png) after", "after"},
      {"see [the docs](http://x.test/a) here", "see the docs here"},
      {"[](http://x.test)", ""},
      {"snake_case_name ~~gone~~", "snakecasename gone"},
      {"> quoted\n>also", "quoted also"},
      {"- one\n  * two\n+ three\n-nospace", "one two three -nospace"},
      {"1. first\n  22. second\n3.no", "first second 3.no"},
      {"---\n***\n___\n- - -\ntext", "- - text"},
      {"a\r\nb\r\n\r\n  c  ", "a b c"},
      {"中文**加粗**，`代码`和[链接](/x)。", "中文加粗，和链接。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeExcerpt(c.markdown), c.excerpt) << c.markdown;
  }
}

TEST(ExcerptTest, CutsAfter300CodePoints) {
  struct Case {
    std::string markdown;
    std::string excerpt;
  };
  // The dots come on top of the 300. In the last case 150 + 1 + 150 is 301, so one b is lost.
  const Case cases[] = {
      {Repeat("a", 300), Repeat("a", 300)},
      {Repeat("a", 301), Repeat("a", 300) + "..."},
      {Repeat("字", 300), Repeat("字", 300)},
      {Repeat("字", 301), Repeat("字", 300) + "..."},
      // Marks do not count: they are gone before counting.
      {"**" + Repeat("字", 300) + "**", Repeat("字", 300)},
      // Joining spaces count.
      {Repeat("a", 150) + "\n" + Repeat("b", 150),
       Repeat("a", 150) + " " + Repeat("b", 149) + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeExcerpt(c.markdown), c.excerpt);
}

}  // namespace
}  // namespace lv::posts
