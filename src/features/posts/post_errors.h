// The error values of posts and their tags. Stores report a missing row
// with the feature's own "not found" value.
#pragma once

#include "base/error.h"

namespace lv::posts {

extern const Error ErrPostCannotApprove;
extern const Error ErrPostCannotEdit;
extern const Error ErrPostCannotLock;
extern const Error ErrPostCannotReject;
extern const Error ErrPostCannotSubmit;
extern const Error ErrPostCannotUnlock;
// The post was written by someone else since it was read.
extern const Error ErrPostChanged;
extern const Error ErrPostNotFound;
extern const Error ErrScheduledTooSoon;
extern const Error ErrTagNotFound;
extern const Error ErrTooManyTags;

}  // namespace lv::posts
