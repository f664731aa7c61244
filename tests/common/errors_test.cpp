// The shared error values: exact texts and identity.
#include "common/errors.h"

#include <gtest/gtest.h>

namespace lv::common {
namespace {

TEST(ErrorsTest, TextsAreExactAndValuesDistinct) {
  EXPECT_EQ(ErrInvalidParam.message(), "参数无效");
  EXPECT_EQ(ErrPermissionDenied.message(), "权限不足");
  EXPECT_FALSE(Is(ErrInvalidParam, ErrPermissionDenied));
}

}  // namespace
}  // namespace lv::common
