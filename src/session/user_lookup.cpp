/*
 * Defines the shared error for a user who no longer exists.
 */
#include "session/user_lookup.h"

namespace lv::session {

const Error ErrUserNotFound("用户不存在");

}  // namespace lv::session
