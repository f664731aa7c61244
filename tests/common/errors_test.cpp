// The shared error values: exact texts and identity.
#include "common/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::common {
namespace {

struct Named {
  const Error* err;
  std::string text;
};

const std::vector<Named>& All() {
  static const std::vector<Named> all = {
      {&ErrAuditDisabled, "审核功能未开启"},
      {&ErrAuditNotFound, "审核记录不存在"},
      {&ErrAuditNotPending, "该审核记录已处理"},
      {&ErrAuditTypeOff, "该类型审核未开启"},
      {&ErrBioTooLong, "个性签名不能超过 128 个字符"},
      {&ErrCannotEnergizeSelf, "不能给自己的文章赋能"},
      {&ErrCommentEmpty, "评论内容不能为空"},
      {&ErrCommentNotFound, "评论不存在"},
      {&ErrEmailExists, "该邮箱已注册"},
      {&ErrEnergizeLimitReached, "对该文章赋能已达上限"},
      {&ErrIncorrectPassword, "当前密码错误"},
      {&ErrInsufficientEnergy, "域能不足，可通过每日签到或创作被赋能获取"},
      {&ErrInsufficientFund, "公户余额不足，无法执行操作"},
      {&ErrInvalidCred, "邮箱或密码错误"},
      {&ErrInvalidEnergyAmount, "无效的赋能数量"},
      {&ErrInvalidParam, "参数无效"},
      {&ErrMaintenanceMode, "社区正在维护中，仅站长可登录"},
      {&ErrNeedsConfirmRestore, "需要二次确认撤销注销"},
      {&ErrOwnerCannotDelete, "站长不可自主注销，请先转让站长权限"},
      {&ErrPermissionDenied, "权限不足"},
      {&ErrPostCannotApprove, "仅待审核帖子可通过"},
      {&ErrPostCannotEdit, "当前状态不允许编辑"},
      {&ErrPostCannotLock, "待审核帖子不允许锁定"},
      {&ErrPostCannotReject, "仅待审核和已发布帖子可退回"},
      {&ErrPostCannotSubmit, "仅草稿和已退回帖子可提交审核"},
      {&ErrPostCannotUnlock, "仅锁定状态可解锁"},
      {&ErrPostNotFound, "帖子不存在"},
      {&ErrRegistrationDisabled, "注册功能已关闭"},
      {&ErrScheduledTooSoon, "定时发布时间至少需晚于当前 30 分钟"},
      {&ErrUserLocked, "邮箱或密码错误"},
      {&ErrUserNotFound, "用户不存在"},
      {&ErrUsernameInvalid, "用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）"},
      {&ErrUsernameTaken, "该用户名已被占用"},
      {&ErrWeakPassword, "密码需至少 8 位，且包含大写字母、小写字母和数字"},
  };
  return all;
}

TEST(ErrorsTest, TextsAreExact) {
  ASSERT_EQ(All().size(), 34u);
  for (const auto& [err, text] : All()) EXPECT_EQ(err->message(), text);
}

TEST(ErrorsTest, EveryValueIsDistinctEvenWithTheSameText) {
  EXPECT_EQ(ErrUserLocked.message(), ErrInvalidCred.message());
  EXPECT_FALSE(Is(ErrUserLocked, ErrInvalidCred));
  EXPECT_FALSE(Is(ErrInvalidCred, ErrUserLocked));
  for (const auto& a : All()) {
    for (const auto& b : All()) {
      EXPECT_EQ(Is(*a.err, *b.err), a.err == b.err) << a.text << " / " << b.text;
    }
  }
}

TEST(ErrorsTest, WrappedValueIsStillRecognised) {
  Error wrapped = Error::Wrap("登录失败", ErrUserLocked);
  EXPECT_TRUE(Is(wrapped, ErrUserLocked));
  EXPECT_FALSE(Is(wrapped, ErrInvalidCred));
  EXPECT_EQ(wrapped.message(), "登录失败: 邮箱或密码错误");
}

}  // namespace
}  // namespace lv::common
