#include "common/errors.h"

namespace lv::common {

const Error ErrAuditDisabled("审核功能未开启");
const Error ErrAuditNotFound("审核记录不存在");
const Error ErrAuditNotPending("该审核记录已处理");
const Error ErrAuditTypeOff("该类型审核未开启");
const Error ErrBioTooLong("个性签名不能超过 128 个字符");
const Error ErrCannotEnergizeSelf("不能给自己的文章赋能");
const Error ErrCommentEmpty("评论内容不能为空");
const Error ErrCommentNotFound("评论不存在");
const Error ErrEmailExists("该邮箱已注册");
const Error ErrEnergizeLimitReached("对该文章赋能已达上限");
const Error ErrIncorrectPassword("当前密码错误");
const Error ErrInsufficientEnergy("域能不足，可通过每日签到或创作被赋能获取");
const Error ErrInsufficientFund("公户余额不足，无法执行操作");
const Error ErrInvalidCred("邮箱或密码错误");
const Error ErrInvalidEnergyAmount("无效的赋能数量");
const Error ErrInvalidParam("参数无效");
const Error ErrMaintenanceMode("社区正在维护中，仅站长可登录");
const Error ErrNeedsConfirmRestore("需要二次确认撤销注销");
const Error ErrOwnerCannotDelete("站长不可自主注销，请先转让站长权限");
const Error ErrPermissionDenied("权限不足");
const Error ErrPostCannotApprove("仅待审核帖子可通过");
const Error ErrPostCannotEdit("当前状态不允许编辑");
const Error ErrPostCannotLock("待审核帖子不允许锁定");
const Error ErrPostCannotReject("仅待审核和已发布帖子可退回");
const Error ErrPostCannotSubmit("仅草稿和已退回帖子可提交审核");
const Error ErrPostCannotUnlock("仅锁定状态可解锁");
const Error ErrPostNotFound("帖子不存在");
const Error ErrRecordNotFound("record not found");
const Error ErrRegistrationDisabled("注册功能已关闭");
const Error ErrScheduledTooSoon("定时发布时间至少需晚于当前 30 分钟");
// Same text as ErrInvalidCred on purpose: a locked account is not revealed.
const Error ErrUserLocked("邮箱或密码错误");
const Error ErrUserNotFound("用户不存在");
const Error ErrUsernameInvalid("用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）");
const Error ErrUsernameTaken("该用户名已被占用");
const Error ErrWeakPassword("密码需至少 8 位，且包含大写字母、小写字母和数字");

}  // namespace lv::common
