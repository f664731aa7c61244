// The shared error values that services return and handlers recognise.
//
// Each is one sentinel: handlers compare with lv::Is (identity through the
// wrap chain), never by text. ErrUserLocked deliberately has the same text
// as ErrInvalidCred, so the answer does not reveal a locked account, yet the
// two remain distinct values.
#pragma once

#include "base/error.h"

namespace lv::common {

extern const Error ErrAuditDisabled;
extern const Error ErrAuditNotFound;
extern const Error ErrAuditNotPending;
extern const Error ErrAuditTypeOff;
extern const Error ErrBioTooLong;
extern const Error ErrCannotEnergizeSelf;
extern const Error ErrCommentEmpty;
extern const Error ErrCommentNotFound;
extern const Error ErrEmailExists;
extern const Error ErrEnergizeLimitReached;
extern const Error ErrIncorrectPassword;
extern const Error ErrInsufficientEnergy;
extern const Error ErrInsufficientFund;
extern const Error ErrInvalidCred;
extern const Error ErrInvalidEnergyAmount;
extern const Error ErrInvalidParam;
extern const Error ErrMaintenanceMode;
extern const Error ErrNeedsConfirmRestore;
extern const Error ErrOwnerCannotDelete;
extern const Error ErrPermissionDenied;
extern const Error ErrPostCannotApprove;
extern const Error ErrPostCannotEdit;
extern const Error ErrPostCannotLock;
extern const Error ErrPostCannotReject;
extern const Error ErrPostCannotSubmit;
extern const Error ErrPostCannotUnlock;
extern const Error ErrPostNotFound;
// A looked-up row does not exist ("record not found"). Generic: for stores
// whose misses have no user-facing value of their own (tags, categories).
extern const Error ErrRecordNotFound;
extern const Error ErrRegistrationDisabled;
extern const Error ErrScheduledTooSoon;
extern const Error ErrUserLocked;
extern const Error ErrUserNotFound;
extern const Error ErrUsernameInvalid;
extern const Error ErrUsernameTaken;
extern const Error ErrWeakPassword;

}  // namespace lv::common
