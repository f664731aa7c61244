#include "features/accounts/account_errors.h"

namespace lv::accounts {

const Error ErrEmailExists("该邮箱已注册");
const Error ErrInvalidCred("邮箱或密码错误");
const Error ErrMaintenanceMode("社区正在维护中，仅站长可登录");
const Error ErrNeedsConfirmRestore("需要二次确认撤销注销");
const Error ErrRegistrationDisabled("注册功能已关闭");
// Same text as ErrInvalidCred on purpose: a locked account is not revealed.
const Error ErrUserLocked("邮箱或密码错误");
const Error ErrUsernameTaken("该用户名已被占用");
const Error ErrWeakPassword("密码需至少 8 位，且包含大写字母、小写字母和数字");

const Error ErrUsernameInvalid("用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）");
const Error ErrBioTooLong("个性签名不能超过 128 个字符");
const Error ErrWrongPassword("当前密码错误");
const Error ErrOwnerCannotDelete("站长不可自主注销，请先转让站长权限");

}  // namespace lv::accounts
