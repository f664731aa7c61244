// The error values of categories.
#pragma once

#include "base/error.h"

namespace lv::categories {

extern const Error ErrCategoryNotFound;
extern const Error ErrCategorySlugTaken;
extern const Error ErrCategoryParentInvalid;

}  // namespace lv::categories
