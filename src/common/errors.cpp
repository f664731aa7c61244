/*
 * Defines the shared error values as single objects, compared by identity.
 */
#include "common/errors.h"

namespace lv::common {

const Error ErrInvalidParam("参数无效");
const Error ErrPermissionDenied("权限不足");

}  // namespace lv::common
