/*
 * Defines the comment errors once, each with its message text.
 */
#include "features/comments/comment_errors.h"

namespace lv::comments {

const Error ErrCommentEmpty("评论内容不能为空");
// Keep the number equal to kMaxCommentChars.
const Error ErrCommentTooLong("评论内容不能超过 10000 个字符");
const Error ErrCommentInvalidText("评论内容包含无效字符");
const Error ErrCommentNotFound("评论不存在");
const Error ErrCommentPostNotFound("文章不存在");
const Error ErrCommentsClosed("该文章已关闭评论");

}  // namespace lv::comments
