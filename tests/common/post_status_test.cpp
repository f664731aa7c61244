// Post status names and the Markdown image pattern.
#include "common/post_status.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace lv::common {
namespace {

// A code outside the table, here "deleted", gives an empty name. The size check makes a newly
// added status fail until this table is extended.
TEST(PostStatusTest, DisplayNames) {
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {{"draft", "草稿"},      {"pending", "待审核"}, {"approved", "已发布"},
               {"rejected", "已退回"}, {"locked", "已锁定"},  {"deleted", ""}};
  for (const auto& tc : cases) EXPECT_EQ(PostStatusDisplayName(tc.code), tc.name) << tc.code;
  EXPECT_EQ(PostStatusDisplayNames().size(), 5u);
}

// FindAndConsume moves input past each match, so the loop goes through the text once and ends at
// the first search that fails.
std::vector<std::string> ImageAddresses(const std::string& markdown) {
  std::vector<std::string> out;
  re2::StringPiece input(markdown);
  std::string address;
  while (RE2::FindAndConsume(&input, MdImageRe(), &address)) out.push_back(address);
  return out;
}

// The "(注)" right after the second image is the trap: a greedy group would run on to its closing
// bracket.
TEST(MdImageReTest, FindsEachImageAddressNonGreedily) {
  EXPECT_EQ(ImageAddresses("前言 ![图](/a.png) 中间 ![](/b.webp)(注) 结尾"),
            (std::vector<std::string>{"/a.png", "/b.webp"}));
  EXPECT_EQ(ImageAddresses("[link](/x) and !not an image"), std::vector<std::string>{});
}

}  // namespace
}  // namespace lv::common
