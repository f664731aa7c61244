// The account operations of registration, login and restore against a real
// database with the production schema and e-mail indexes.
#include <gtest/gtest.h>

#include "db/migrate.h"
#include "db/schema.h"
#include "db/seed.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/user_repo.h"
#include "support/test_db.h"

namespace lv::accounts {
namespace {

using std::chrono::microseconds;

// The fraction .123456 fills all six digits that a PostgreSQL timestamp keeps, so a column or
// conversion that rounds to milliseconds or seconds would break the equality checks on times.
const TimePoint kT0 = TimePoint(microseconds(1'700'000'000'123'456));

class UserAccountStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    // The indexes need the users table, so this comes after Migrate. A failed ASSERT in SetUp
    // keeps the test body from running against half a schema.
    ASSERT_TRUE(db::EnsureEmailIndexes(db_.pool(), nullptr));
  }

  // Sets only the address, hash, name and registration IP. The other fields keep the model's
  // defaults, which the create test then expects to see in the stored row.
  model::User NewUser(const std::string& email, const std::string& name) {
    model::User u;
    u.email = email;
    u.password_hash = "hash-" + name;
    u.username = name;
    u.reg_ip = "203.0.113.7";
    return u;
  }

  testing::TestDatabase db_;
  UserRepo repo_{db_.pool()};
};

TEST_F(UserAccountStoreTest, CreateStoresGivenColumnsAndDefaults) {
  auto u = repo_.Create(NewUser("a@example.com", "alice"), kT0);
  ASSERT_TRUE(u.has_value()) << u.error().message();
  EXPECT_GT(u->id, 0);
  EXPECT_EQ(u->created_at, kT0);
  EXPECT_EQ(u->updated_at, kT0);
  EXPECT_FALSE(u->deleted_at.has_value());
  EXPECT_EQ(u->email, "a@example.com");
  EXPECT_EQ(u->password_hash, "hash-alice");
  EXPECT_EQ(u->username, "alice");
  EXPECT_EQ(u->role, "user");
  EXPECT_EQ(u->status, "active");
  EXPECT_EQ(u->reg_ip, "203.0.113.7");
  EXPECT_EQ(u->avatar, "");
  EXPECT_EQ(u->exp, 0);
  EXPECT_TRUE(u->follow_list_public);
  EXPECT_EQ(u->notify_prefs, model::User{}.notify_prefs);
  EXPECT_FALSE(u->last_login_at.has_value());

  // A second query reads the row back, so the id and the microseconds of kT0 are checked as stored
  // and not just as returned by Create.
  auto found = repo_.FindByEmailUnscoped("a@example.com");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, u->id);
  EXPECT_EQ(found->created_at, kT0);
}

TEST_F(UserAccountStoreTest, CreateMapsUniqueViolations) {
  ASSERT_TRUE(repo_.Create(NewUser("a@example.com", "alice"), kT0));
  // One value collides at a time: first the address with a new name, then the name with a new
  // address. That way each error can come from only one unique rule.
  auto same_email = repo_.Create(NewUser("a@example.com", "other"), kT0);
  ASSERT_FALSE(same_email.has_value());
  EXPECT_TRUE(same_email.error().Is(ErrEmailExists));
  auto same_name = repo_.Create(NewUser("b@example.com", "alice"), kT0);
  ASSERT_FALSE(same_name.has_value());
  EXPECT_TRUE(same_name.error().Is(ErrUsernameTaken));
}

TEST_F(UserAccountStoreTest, ExistenceChecksAndSoftDeletedRows) {
  auto old = repo_.Create(NewUser("a@example.com", "locked1"), kT0).value();
  // Raw SQL puts the row into its locked state directly, setting both the status and deleted_at;
  // the repository calls below depend on the two together.
  db_.ExecRaw("UPDATE users SET status = 'locked', deleted_at = now() WHERE id = " +
              std::to_string(old.id));
  // A locked (soft-deleted) row frees the address but keeps its name.
  EXPECT_FALSE(repo_.ExistsByEmail("a@example.com").value());
  EXPECT_TRUE(repo_.ExistsByUsername("locked1").value());
  EXPECT_FALSE(repo_.ExistsByUsername("nobody").value());

  // The unscoped lookup also returns soft-deleted rows, so a caller has to look at status and
  // deleted_at itself.
  auto locked = repo_.FindByEmailUnscoped("a@example.com");
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->status, "locked");
  EXPECT_TRUE(locked->deleted_at.has_value());

  // A newer live account with the freed address is found before the locked row.
  auto fresh = repo_.Create(NewUser("a@example.com", "fresh"), kT0).value();
  EXPECT_TRUE(repo_.ExistsByEmail("a@example.com").value());
  EXPECT_EQ(repo_.FindByEmailUnscoped("a@example.com").value().id, fresh.id);

  auto missing = repo_.FindByEmailUnscoped("none@example.com");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(ErrUserNotFound));
}

TEST_F(UserAccountStoreTest, UpdateLoginInfoTouchesOnlyLoginColumns) {
  auto u = repo_.Create(NewUser("a@example.com", "alice"), kT0).value();
  // 55 is a marker in a column that a login must leave alone; an update that wrote a whole user
  // row from defaults would lose it.
  db_.ExecRaw("UPDATE users SET energy = 55 WHERE id = " + std::to_string(u.id));
  const TimePoint later = kT0 + std::chrono::hours(1);
  ASSERT_TRUE(repo_.UpdateLoginInfo(u.id, "198.51.100.1", later));
  auto after = repo_.FindByEmailUnscoped("a@example.com").value();
  EXPECT_EQ(after.last_login_ip, "198.51.100.1");
  EXPECT_EQ(after.last_login_at, later);
  EXPECT_EQ(after.updated_at, later);
  EXPECT_EQ(after.created_at, kT0);
  EXPECT_EQ(after.energy, 55);
  EXPECT_EQ(after.reg_ip, "203.0.113.7");

  // An update that matches no row is reported as ErrUserNotFound instead of passing as a success.
  auto missing = repo_.UpdateLoginInfo(999999, "x", later);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(ErrUserNotFound));
}

TEST_F(UserAccountStoreTest, RestoreDeletedReactivatesOnlyDeletedAccounts) {
  auto u = repo_.Create(NewUser("a@example.com", "alice"), kT0).value();
  const TimePoint later = kT0 + std::chrono::hours(2);
  // The row exists but is active, and the answer is the same as for a missing user: the restore
  // matches on the deleted state as well as on the id.
  auto not_deleted = repo_.RestoreDeleted(u.id, "198.51.100.1", later);
  ASSERT_FALSE(not_deleted.has_value());
  EXPECT_TRUE(not_deleted.error().Is(ErrUserNotFound));

  // Only the status is changed here and deleted_at stays null, so the status alone is enough to
  // make the account restorable.
  db_.ExecRaw("UPDATE users SET status = 'deleted', delete_reason = 'bye', energy = 9 WHERE id = " +
              std::to_string(u.id));
  ASSERT_TRUE(repo_.RestoreDeleted(u.id, "198.51.100.1", later));
  auto after = repo_.FindByEmailUnscoped("a@example.com").value();
  EXPECT_EQ(after.status, "active");
  EXPECT_FALSE(after.deleted_at.has_value());
  EXPECT_EQ(after.last_login_ip, "198.51.100.1");
  EXPECT_EQ(after.last_login_at, later);
  EXPECT_EQ(after.updated_at, later);
  // The restore leaves the old reason and the energy as they were; it writes the status, the
  // deletion mark and the login columns.
  EXPECT_EQ(after.delete_reason, "bye");
  EXPECT_EQ(after.energy, 9);
}

TEST_F(UserAccountStoreTest, RestoreRefusesToGiveAnAddressASecondLiveRow) {
  auto old = repo_.Create(NewUser("a@example.com", "old"), kT0).value();
  // Setting deleted_at is what frees the address, so that the Create below can succeed.
  db_.ExecRaw("UPDATE users SET status = 'deleted', deleted_at = now() WHERE id = " +
              std::to_string(old.id));
  ASSERT_TRUE(repo_.Create(NewUser("a@example.com", "fresh"), kT0));
  // Reviving the old row would put two live rows on one address. The refusal is ErrEmailExists,
  // which a caller can tell apart from ErrUserNotFound.
  auto clash = repo_.RestoreDeleted(old.id, "x", kT0);
  ASSERT_FALSE(clash.has_value());
  EXPECT_TRUE(clash.error().Is(ErrEmailExists));
}

TEST_F(UserAccountStoreTest, DatabaseFailuresAreNotMissingUsers) {
  // With the table renamed, each statement fails in the database itself, which stands for an
  // outage without closing the connection.
  db_.ExecRaw("ALTER TABLE users RENAME TO users_away");
  auto found = repo_.FindByEmailUnscoped("a@example.com");
  ASSERT_FALSE(found.has_value());
  EXPECT_FALSE(found.error().Is(ErrUserNotFound));
  EXPECT_FALSE(repo_.ExistsByEmail("a@example.com").has_value());
  EXPECT_FALSE(repo_.ExistsByUsername("alice").has_value());
  EXPECT_FALSE(repo_.UpdateLoginInfo(1, "x", kT0).has_value());
}

}  // namespace
}  // namespace lv::accounts
