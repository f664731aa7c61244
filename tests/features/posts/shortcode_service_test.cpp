// Shortcodes: which matches become placeholders, and how params are
// trimmed and escaped.
#include "features/posts/shortcode_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::posts {
namespace {

// Builds the expected placeholder. The id goes in exactly as given, so a test with special
// characters must pass it already escaped.
std::string Card(const std::string& type, const std::string& id, const std::string& loading) {
  return R"(<div class="vexa-card" data-vexa-type=")" + type + R"(" data-vexa-id=")" + id +
         R"("><span class="vexa-card-loading">)" + loading + "</span></div>";
}

std::string Poll(const std::string& id) { return Card("poll", id, "投票卡片加载中..."); }

TEST(ShortcodeServiceTest, EveryKnownTypeHasItsCard) {
  const ShortcodeService service;
  EXPECT_EQ(service.Process("[vexa:event:e1]").processed_body,
            Card("event", "e1", "活动卡片加载中..."));
  EXPECT_EQ(service.Process("[vexa:game:g1]").processed_body,
            Card("game", "g1", "游戏卡片加载中..."));
  EXPECT_EQ(service.Process("[vexa:poll:42]").processed_body, Poll("42"));
  EXPECT_EQ(service.Process("[vexa:resource:r1]").processed_body,
            Card("resource", "r1", "资源卡片加载中..."));
}

// Runs each body through Process and checks two results: the rewritten body, and the params of the
// shortcodes that were reported.
TEST(ShortcodeServiceTest, ReplacesOnlyRecognisedShortcodes) {
  struct Case {
    std::string body;
    std::string processed;
    std::vector<std::string> params;  // of the shortcodes reported
  };
  // A shortcode that is not recognised stays in the body letter for letter and is not reported;
  // blank params, an unknown type, a capital in the type and a missing bracket all count. Params
  // end at the first closing bracket, so [vexa:game:a]b] yields "a" and leaves "b]" as text.
  // Whitespace is trimmed at the ends only: the newline in "1\n2" survives. Backticks give no
  // protection from replacement.
  const Case cases[] = {
      {"[vexa:poll:  42  ]", Poll("42"), {"42"}},
      {"[vexa:poll:\n42\t]", Poll("42"), {"42"}},
      {"[vexa:poll:   ]", "[vexa:poll:   ]", {}},
      {"[vexa:poll:]", "[vexa:poll:]", {}},
      {"[vexa:quiz:1]", "[vexa:quiz:1]", {}},
      {"[vexa:Poll:1]", "[vexa:Poll:1]", {}},
      {"[vexa:投票:1]", "[vexa:投票:1]", {}},
      {"[other:poll:1]", "[other:poll:1]", {}},
      {"[vexa:poll:1", "[vexa:poll:1", {}},
      {"[vexa:poll:<b>\"x\"&'y'</b>]",
       Poll("&lt;b&gt;&#34;x&#34;&amp;&#39;y&#39;&lt;/b&gt;"),
       {"<b>\"x\"&'y'</b>"}},
      {"a [vexa:poll:1] b [vexa:poll:2] c",
       "a " + Poll("1") + " b " + Poll("2") + " c",
       {"1", "2"}},
      {"[vexa:game:a]b]", Card("game", "a", "游戏卡片加载中...") + "b]", {"a"}},
      {"[vexa:poll:1\n2]", Poll("1\n2"), {"1\n2"}},
      {"`[vexa:poll:7]`", "`" + Poll("7") + "`", {"7"}},
      {"[vexa:quiz:1][vexa:poll:3]", "[vexa:quiz:1]" + Poll("3"), {"3"}},
      {"无短代码的正文", "无短代码的正文", {}},
  };
  const ShortcodeService service;
  for (const auto& c : cases) {
    auto result = service.Process(c.body);
    EXPECT_EQ(result.processed_body, c.processed) << c.body;
    std::vector<std::string> params;
    // The reported params are trimmed but not escaped: the <b> case reports its raw characters
    // while the body carries &lt;b&gt;. Code that puts params into HTML must therefore escape them
    // itself.
    for (const auto& code : result.shortcodes) params.push_back(code.params);
    EXPECT_EQ(params, c.params) << c.body;
  }
}

TEST(ShortcodeServiceTest, ReportsRawTextAndTypeInOrder) {
  auto result = ShortcodeService().Process("x [vexa:event: a ] y [vexa:resource:b]");
  // Stops the test on a wrong count, as the lines below index both entries.
  ASSERT_EQ(result.shortcodes.size(), 2u);
  // The raw text keeps the spaces around "a", while params has them trimmed, so raw can still be
  // matched against the original body.
  EXPECT_EQ(result.shortcodes[0].raw, "[vexa:event: a ]");
  EXPECT_EQ(result.shortcodes[0].type, "event");
  EXPECT_EQ(result.shortcodes[0].params, "a");
  EXPECT_EQ(result.shortcodes[1].raw, "[vexa:resource:b]");
  EXPECT_EQ(result.shortcodes[1].type, "resource");
}

}  // namespace
}  // namespace lv::posts
