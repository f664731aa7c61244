#include "model/roles.h"

#include <gtest/gtest.h>

namespace lv::model {
namespace {

class RolesTest : public ::testing::Test {
 protected:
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
      {"admin", "moderator", true}, {"moderator", "admin", false},
      {"owner", "owner", true},     {"guest", "user", false},
      {"user", "nobody", true},     {"guest", "nobody", true},  // absent minimum is level 0
      {"", "user", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasMinRole(c.role, c.min_role), c.want) << c.role << " >= " << c.min_role;
  }
  EXPECT_EQ(RoleLevel("owner"), 4);
  EXPECT_EQ(RoleLevel("guest"), 0);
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
