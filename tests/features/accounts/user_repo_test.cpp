/*
 * Looks users up by id for authentication against a migrated test database. Rows go in through
 * plain SQL, so the lookup is checked without relying on the repository's own writes. Deleted and
 * unknown ids must give ErrUserNotFound, while a failing query must give some other error.
 */
#include "features/accounts/user_repo.h"

#include <gtest/gtest.h>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/accounts/account_errors.h"
#include "support/test_db.h"

namespace lv::accounts {
namespace {

class UserRepoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }

  // Role and exp get values that are not the defaults, so a lookup that skipped those columns
  // would be noticed. The CASE has no ELSE, so deleted_at is NULL for a live user.
  std::uint64_t Insert(const std::string& name, bool deleted) {
    auto row = db_.pool().ExecOne(
        "INSERT INTO users (email, password_hash, username, role, exp, deleted_at) "
        "VALUES ($1, 'h', $2, 'moderator', 42, CASE WHEN $3::boolean THEN now() END) RETURNING id",
        db::Args(name + "@example.com", name, deleted));
    return row.value()[0].as<std::uint64_t>();
  }

  testing::TestDatabase db_;
};

TEST_F(UserRepoTest, FindByIDForAuthReadsLiveUsersOnly) {
  UserRepo repo(db_.pool());
  auto alice = repo.FindByIDForAuth(Insert("alice", false));
  ASSERT_TRUE(alice.has_value());
  EXPECT_EQ(alice->username, "alice");
  EXPECT_EQ(alice->email, "alice@example.com");
  EXPECT_EQ(alice->role, "moderator");
  EXPECT_EQ(alice->status, "active");
  EXPECT_EQ(alice->exp, 42);

  // A soft-deleted row and an id without a row must look the same to the caller.
  for (std::uint64_t id : {Insert("gone", true), std::uint64_t{999999}}) {
    auto missing = repo.FindByIDForAuth(id);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().Is(ErrUserNotFound));
  }
}

TEST_F(UserRepoTest, DatabaseFailureIsNotReportedAsAMissingUser) {
  UserRepo repo(db_.pool());
  db_.ExecRaw("ALTER TABLE users RENAME TO users_away");
  auto failed = repo.FindByIDForAuth(1);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().Is(ErrUserNotFound));
}

}  // namespace
}  // namespace lv::accounts
