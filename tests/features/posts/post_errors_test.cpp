// The post error values: exact texts and identity.
#include "features/posts/post_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::posts {
namespace {

// Compares the message of each listed post error with its exact text, then checks every pair of
// them, so that callers can tell the errors apart with Is.
TEST(PostErrorsTest, TextsAreExactAndValuesDistinct) {
  const std::vector<std::pair<const Error*, std::string>> all = {
      {&ErrPostCannotApprove, "仅待审核帖子可通过"},
      {&ErrPostCannotEdit, "当前状态不允许编辑"},
      {&ErrPostCannotLock, "待审核帖子不允许锁定"},
      {&ErrPostCannotReject, "仅待审核和已发布帖子可退回"},
      {&ErrPostCannotSubmit, "仅草稿和已退回帖子可提交审核"},
      {&ErrPostCannotUnlock, "仅锁定状态可解锁"},
      {&ErrPostNotFound, "帖子不存在"},
      {&ErrScheduledTooSoon, "定时发布时间至少需晚于当前 30 分钟"},
      {&ErrTagNotFound, "标签不存在"},
  };
  for (const auto& [err, text] : all) {
    EXPECT_EQ(err->message(), text);
    // Both loops cover the whole list, so an error must match itself and none of the others, in
    // either direction.
    for (const auto& [other, other_text] : all) EXPECT_EQ(Is(*err, *other), err == other) << text;
  }
}

}  // namespace
}  // namespace lv::posts
