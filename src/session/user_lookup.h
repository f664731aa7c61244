// What session validation needs to know about a session's user. The
// accounts feature's user store answers it; the session layer only names
// the need, so it does not depend on any feature.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "model/user.h"

namespace lv::session {

// No live user has the id: the session's user is gone, so is the session.
extern const Error ErrUserNotFound;

class UserAuthFinder {
 public:
  virtual ~UserAuthFinder() = default;
  // id, email, username, avatar, role, status, exp and
  // credentials_changed_at of a user that is not soft-deleted. Fails with
  // ErrUserNotFound when there is no such user; any other error means the
  // database failed.
  [[nodiscard]] virtual Result<model::User> FindByIDForAuth(std::uint64_t id) = 0;
  // Records on the member's row that every session created before `at`
  // is void (the member's credentials or standing changed).
  [[nodiscard]] virtual Result<void> RevokeSessionsBefore(std::uint64_t id, TimePoint at) = 0;
};

}  // namespace lv::session
