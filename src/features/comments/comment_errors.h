// The error values of comments.
#pragma once

#include "base/error.h"

namespace lv::comments {

extern const Error ErrCommentEmpty;
extern const Error ErrCommentTooLong;
extern const Error ErrCommentInvalidText;
extern const Error ErrCommentNotFound;
// The post does not exist or readers cannot see it.
extern const Error ErrCommentPostNotFound;
extern const Error ErrCommentsClosed;

// The longest comment, in characters.
inline constexpr std::size_t kMaxCommentChars = 10000;

}  // namespace lv::comments
