/*
 * Defines the category errors once, for comparison with Is across the feature.
 */
#include "features/categories/category_errors.h"

namespace lv::categories {

const Error ErrCategorySlugTaken("分类标识已存在");
const Error ErrCategoryParentInvalid("上级分类不能是自己");
const Error ErrCategoryNotFound("分类不存在");

}  // namespace lv::categories
