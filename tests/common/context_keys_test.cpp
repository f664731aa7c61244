// Readers of the request context: the user, experience and path ids.
#include "common/context_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/test_helpers.h"

namespace lv::common {
namespace {

using fixtures::MakeContext;

// Each field is taken only from a value of its exact type, and ok follows the uid alone. A stored
// uint64 of 0 therefore gives ok true, while an int64 of 7 gives uid 0 and ok false but still
// keeps the role "user".
TEST(CurrentUserTest, ReadsOnlyValuesOfTheExpectedType) {
  struct Case {
    const char* name;
    http::Value uid;  // monostate: not set
    http::Value role;
    SignedInUser want;
  } cases[] = {
      {"visitor", {}, {}, {0, "", false}},
      {"member", std::uint64_t{7}, std::string("admin"), {7, "admin", true}},
      {"uid zero is still present", std::uint64_t{0}, {}, {0, "", true}},
      {"signed uid is absent", std::int64_t{7}, std::string("user"), {0, "user", false}},
      {"text uid is absent", std::string("7"), std::string("user"), {0, "user", false}},
      {"non-text role is empty", std::uint64_t{3}, true, {3, "", true}},
  };
  for (const auto& tc : cases) {
    http::Context ctx = MakeContext("/");
    // A monostate is skipped, not stored, because the visitor row needs a context that has no such
    // key.
    if (!std::holds_alternative<std::monostate>(tc.uid)) ctx.Set(kUID, tc.uid);
    if (!std::holds_alternative<std::monostate>(tc.role)) ctx.Set(kRole, tc.role);
    SignedInUser got = CurrentUser(ctx);
    EXPECT_EQ(got.uid, tc.want.uid) << tc.name;
    EXPECT_EQ(got.role, tc.want.role) << tc.name;
    EXPECT_EQ(got.ok, tc.want.ok) << tc.name;
  }
}

TEST(CurrentExpTest, IntegerOnly) {
  http::Context ctx = MakeContext("/");
  EXPECT_EQ(CurrentExp(ctx), std::nullopt);
  // The unsigned 250 is refused although the number would fit. The signed value set next replaces
  // it under the same key and is accepted.
  ctx.Set(kExp, std::uint64_t{250});
  EXPECT_EQ(CurrentExp(ctx), std::nullopt);
  ctx.Set(kExp, std::int64_t{250});
  EXPECT_EQ(CurrentExp(ctx), 250);
}

// The whole parameter has to be decimal digits, so a sign, a leading space or a trailing letter
// fails. Leading zeros are fine and do not mean octal: "042" is 42.
TEST(ParseUIDParamTest, UnsignedDecimalUpTo64Bits) {
  struct Case {
    std::string param;
    std::optional<std::uint64_t> want;  // nullopt: ErrInvalidParam
  } cases[] = {
      {"42", 42},
      {"042", 42},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},   // 2^64
      {"123456789012345678901", std::nullopt},  // 21 digits
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"4a", std::nullopt},
      {" 4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& tc : cases) {
    http::Context ctx = MakeContext("/");
    ctx.SetParams({{"id", tc.param}});
    auto got = ParseUIDParam(ctx, "id");
    if (tc.want) {
      // The fatal check leaves the test when there is no value, so the dereference below is never
      // reached with an empty result.
      ASSERT_TRUE(got.has_value()) << tc.param;
      EXPECT_EQ(*got, *tc.want) << tc.param;
    } else {
      ASSERT_FALSE(got.has_value()) << tc.param;
      EXPECT_TRUE(Is(got.error(), ErrInvalidParam)) << tc.param;
    }
  }
}

// No parameters are set here, so "id" is absent rather than empty; both end in ErrInvalidParam.
TEST(ParseUIDParamTest, MissingParameterIsInvalid) {
  http::Context ctx = MakeContext("/");
  auto got = ParseUIDParam(ctx, "id");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), ErrInvalidParam));
}

}  // namespace
}  // namespace lv::common
