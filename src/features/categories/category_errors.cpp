#include "features/categories/category_errors.h"

namespace lv::categories {

const Error ErrCategoryNotFound("分类不存在");

}  // namespace lv::categories
