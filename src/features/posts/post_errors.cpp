/*
 * Defines, once for the whole program, the message text behind each post and tag error, so that
 * failing code and answering code name the same value.
 */
#include "features/posts/post_errors.h"

namespace lv::posts {

const Error ErrPostCannotApprove("仅待审核帖子可通过");
const Error ErrPostCannotEdit("当前状态不允许编辑");
const Error ErrPostCannotLock("待审核帖子不允许锁定");
const Error ErrPostCannotReject("仅待审核和已发布帖子可退回");
const Error ErrPostCannotSubmit("仅草稿和已退回帖子可提交审核");
const Error ErrPostCannotUnlock("仅锁定状态可解锁");
const Error ErrPostChanged("帖子刚被他人修改，请刷新后重试");
const Error ErrPostNotFound("帖子不存在");
const Error ErrScheduledTooSoon("定时发布时间至少需晚于当前 30 分钟");
const Error ErrTagNotFound("标签不存在");
const Error ErrTooManyTags("标签最多 10 个，总长度不超过 1024 字节");

}  // namespace lv::posts
