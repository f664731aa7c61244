// The account error values: exact texts and identity.
#include "features/accounts/account_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::accounts {
namespace {

// Keeps a pointer and not a copy, because the tests below compare addresses to decide whether two
// entries are the same error.
struct Named {
  const Error* err;
  std::string text;
};

const std::vector<Named>& All() {
  static const std::vector<Named> all = {
      {&ErrEmailExists, "该邮箱已注册"},
      {&ErrInvalidCred, "邮箱或密码错误"},
      {&ErrMaintenanceMode, "社区正在维护中，仅站长可登录"},
      {&ErrNeedsConfirmRestore, "需要二次确认撤销注销"},
      {&ErrRegistrationDisabled, "注册功能已关闭"},
      {&ErrUserLocked, "邮箱或密码错误"},
      {&ErrUserNotFound, "用户不存在"},
      {&ErrUsernameTaken, "该用户名已被占用"},
      {&ErrWeakPassword, "密码需至少 8 位，且包含大写字母、小写字母和数字"},
  };
  return all;
}

TEST(AccountErrorsTest, TextsAreExact) {
  for (const auto& [err, text] : All()) EXPECT_EQ(err->message(), text);
}

TEST(AccountErrorsTest, EveryValueIsDistinctEvenWithTheSameText) {
  EXPECT_EQ(ErrUserLocked.message(), ErrInvalidCred.message());
  for (const auto& a : All()) {
    for (const auto& b : All()) {
      // The nine values give 81 pairs, and Is may hold only for the nine where both pointers are
      // equal. ErrUserLocked against ErrInvalidCred is the telling pair: the texts match, yet Is
      // must be false.
      EXPECT_EQ(Is(*a.err, *b.err), a.err == b.err) << a.text << " / " << b.text;
    }
  }
}

TEST(AccountErrorsTest, WrappedValueIsStillRecognised) {
  // Wrapping puts the new text in front, joined by a colon and a space, and keeps the identity of
  // the inner error.
  Error wrapped = Error::Wrap("登录失败", ErrUserLocked);
  EXPECT_TRUE(Is(wrapped, ErrUserLocked));
  EXPECT_FALSE(Is(wrapped, ErrInvalidCred));
  EXPECT_EQ(wrapped.message(), "登录失败: 邮箱或密码错误");
}

}  // namespace
}  // namespace lv::accounts
