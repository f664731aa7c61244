// The error values of registration, login and account restore.
//
// ErrUserLocked deliberately has the same text as ErrInvalidCred, so the
// answer does not reveal a locked account, yet the two remain distinct.
#pragma once

#include "base/error.h"
#include "session/user_lookup.h"

namespace lv::accounts {

extern const Error ErrEmailExists;
extern const Error ErrInvalidCred;
extern const Error ErrMaintenanceMode;
extern const Error ErrNeedsConfirmRestore;
extern const Error ErrRegistrationDisabled;
extern const Error ErrUserLocked;
extern const Error ErrUsernameTaken;
extern const Error ErrWeakPassword;

// The member's own account changes.
extern const Error ErrUsernameInvalid;
extern const Error ErrBioTooLong;
extern const Error ErrWrongPassword;
extern const Error ErrOwnerCannotDelete;
// The user store's "no such user" is the one session validation knows.
inline const Error& ErrUserNotFound = session::ErrUserNotFound;

}  // namespace lv::accounts
