// The few error values every feature shares. A feature's own values live
// next to its service (features/<name>/<name>_errors.h); handlers compare
// with lv::Is (identity through the wrap chain), never by text.
#pragma once

#include "base/error.h"

namespace lv::common {

// A value from the request (a path id, a query value) is malformed.
extern const Error ErrInvalidParam;
// The caller may not do this.
extern const Error ErrPermissionDenied;

}  // namespace lv::common
