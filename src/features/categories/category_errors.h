// The error values of categories.
#pragma once

#include "base/error.h"

namespace lv::categories {

extern const Error ErrCategoryNotFound;

}  // namespace lv::categories
