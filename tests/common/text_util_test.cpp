// UTF-8 helpers: what counts as white space and as one character.
#include "common/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace lv::common {
namespace {

TEST(TextUtilTest, TrimSpaceTable) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u3000\u00a0中 文\u2003", "中 文"},
      {"\x85"
       "a\xa0",
       "\x85"
       "a\xa0"},                   // stray bytes are not NEL / NBSP
      {"a\xe3\x80", "a\xe3\x80"},  // a cut sequence is not a space
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
}

TEST(TextUtilTest, CodePoints) {
  EXPECT_EQ(CodePointCount("a中😀"), 3u);
  EXPECT_EQ(CodePointCount("\xff\xfe"), 2u);
  EXPECT_EQ(CodePointPrefix("a中😀b", 3), "a中😀");
  EXPECT_EQ(CodePointPrefix("ab", 5), "ab");
  EXPECT_EQ(DropInvalidUTF8("a\xc0\xaf"
                            "b\xf4\x90\x80\x80"
                            "c中"),
            "abc中");
}

}  // namespace
}  // namespace lv::common
