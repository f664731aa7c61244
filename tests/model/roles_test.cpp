/*
 * Checks the role rules against tables given in code. SetRoleTables installs levels, display names
 * and operable roles, which the lookups then read, while ValidateRoleLevels is tested on maps
 * passed to it directly. Together the tests fix what a missing entry means: level 0, an empty
 * name, or no limit on whom the role may operate.
 */
#include "model/roles.h"

#include <gtest/gtest.h>

namespace lv::model {
namespace {

class RolesTest : public ::testing::Test {
 protected:
  // The tables differ in coverage: four roles have levels but only two have display names, and
  // moderator has an empty operable list where owner has no entry.
  void SetUp() override {
    SetRoleTables({{"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}},
                  {{"user", "用户"}, {"admin", "管理员"}},
                  {{"admin", {"user", "moderator"}}, {"moderator", {}}});
  }
};

TEST_F(RolesTest, HasMinRole) {
  struct Case {
    const char* role;
    const char* min_role;
    bool want;
  };
  const Case cases[] = {
      {"admin", "moderator", true},
      {"moderator", "admin", false},
      {"owner", "owner", true},
      {"guest", "user", false},
      // A role or minimum the table lacks (a misspelt key) grants nothing.
      {"owner", "nobody", false},
      {"guest", "nobody", false},
      {"", "user", false},
      {"admni", "user", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasMinRole(c.role, c.min_role), c.want) << c.role << " >= " << c.min_role;
  }
  EXPECT_EQ(RoleLevel("owner"), 4);
  // An unknown role reads as 0, so comparing levels alone would let guest pass the minimum nobody
  // (0 >= 0), which the cases above forbid.
  EXPECT_EQ(RoleLevel("guest"), 0);
}

TEST(RoleLevelsTest, StartUpAcceptsOnlyTheFourRolesInRisingOrder) {
  struct Case {
    const char* name;
    std::map<std::string, int> levels;
    const char* error;  // part of the message; nullptr: accepted
  };
  const Case cases[] = {
      {"standard", {{"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}}, nullptr},
      {"extra roles are fine",
       {{"user", 0}, {"moderator", 5}, {"admin", 7}, {"owner", 9}, {"guest", -1}},
       nullptr},
      {"no roles section", {}, "缺少 user"},
      {"misspelt key", {{"user", 1}, {"moderator", 2}, {"admni", 3}, {"owner", 4}}, "缺少 admin"},
      {"equal levels", {{"user", 1}, {"moderator", 1}, {"admin", 3}, {"owner", 4}}, "moderator=1"},
      {"reversed", {{"user", 4}, {"moderator", 3}, {"admin", 2}, {"owner", 1}}, "不高于"},
  };
  for (const auto& c : cases) {
    auto ok = ValidateRoleLevels(c.levels);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << ok.error().message();
    } else {
      // Must be an ASSERT, since error() is read next and exists only on a failed result.
      ASSERT_FALSE(ok) << c.name;
      EXPECT_NE(ok.error().message().find(c.error), std::string::npos)
          << c.name << ": " << ok.error().message();
    }
  }
}

TEST_F(RolesTest, DisplayNamesAndOperableRoles) {
  EXPECT_EQ(RoleDisplayName("admin"), "管理员");
  EXPECT_EQ(RoleDisplayName("owner"), "");

  const auto* admin = OperableRoles("admin");
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(*admin, (std::vector<std::string>{"user", "moderator"}));
  const auto* moderator = OperableRoles("moderator");
  ASSERT_NE(moderator, nullptr);  // an entry limiting the role to nobody
  EXPECT_TRUE(moderator->empty());
  EXPECT_EQ(OperableRoles("owner"), nullptr);  // no entry: not limited
}

}  // namespace
}  // namespace lv::model
