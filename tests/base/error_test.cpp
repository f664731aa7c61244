/*
 * Checks that a wrapped error still matches the sentinel inside it, that log text is escaped or
 * cut short, and that random hex is fresh and compares by content and length.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/random.h"

namespace lv {
namespace {

const Error kNotFound("帖子不存在");
// Same text as kNotFound but a separate object, so matching by message would be caught.
const Error kSameText("帖子不存在");

TEST(ErrorTest, SentinelsAreFoundThroughWrappingByIdentityNotText) {
  Error wrapped = Error::Wrap("查询帖子失败", kNotFound);
  Error twice = Error::Wrap("加载页面失败", wrapped);
  EXPECT_EQ(twice.message(), "加载页面失败: 查询帖子失败: 帖子不存在");
  EXPECT_TRUE(twice.Is(kNotFound));
  EXPECT_FALSE(twice.Is(kSameText));
  EXPECT_FALSE(Error("帖子不存在").Is(kNotFound));

  // Unlike Wrap(), Kind() keeps the sentinel's text out of the message.
  Error kind = Error::Kind("duplicate key value", kNotFound);
  EXPECT_EQ(kind.message(), "duplicate key value");
  EXPECT_TRUE(Is(kind, kNotFound));
}

TEST(LogTest, QuoteAndRedaction) {
  EXPECT_EQ(log::Quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\x01\"");
  EXPECT_EQ(log::Redacted(std::string(64, 'f')), std::string(16, 'f') + "...");
}

TEST(RandomTest, HexIsLowercaseAndFresh) {
  // 32 bytes give 64 digits, two per byte.
  std::string a = RandomHex(32).value();
  std::string b = RandomHex(32).value();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(ConstantTimeEquals(a, a));
  EXPECT_FALSE(ConstantTimeEquals(a, b));
  EXPECT_FALSE(ConstantTimeEquals(a, a + "0"));
}

}  // namespace
}  // namespace lv
