// Registration, login and restore over a real database and a real session
// manager; the hasher is a cheap fake that counts comparisons.
#include "features/accounts/auth_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "db/seed.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/user_repo.h"
#include "model/roles.h"
#include "session/manager.h"
#include "session/memory_store.h"
#include "support/roles.h"
#include "support/test_db.h"

namespace lv::accounts {
namespace {

// Passes even at very_high, since the policy table below accepts this same string there. Insert
// stores its hash for the rows it creates, so those accounts log in with it, and it stays
// acceptable when a test raises the strength setting.
constexpr char kPassword[] = "Zt8#mK2q";

// The "hash" is the password itself behind a "fake:" prefix, so a test can write a matching hash
// straight into SQL. The counters are plain ints, which suits tests that call the service from a
// single thread.
class CountingHasher final : public PasswordHasher {
 public:
  Result<std::string> Hash(const std::string& password) override {
    ++hashes;
    return "fake:" + password;
  }
  Result<bool> Verify(const std::string& password, const std::string& hash) override {
    ++verifies;
    return hash == "fake:" + password;
  }
  int hashes = 0;
  int verifies = 0;
};

// As slow as a cheap bcrypt, so logins overlap a password change.
class SlowHasher final : public PasswordHasher {
 public:
  Result<std::string> Hash(const std::string& password) override { return "fake:" + password; }
  Result<bool> Verify(const std::string& password, const std::string& hash) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return hash == "fake:" + password;
  }
};

// An unknown level behaves like medium: "bogus" refuses the letters-only "qzmxpwlk" and accepts
// "qzmxpwl1", just as medium wants a letter and a digit.
TEST(PasswordPolicyTest, LevelsTable) {
  struct Case {
    const char* level;
    const char* password;
    bool ok;
  };
  // Low checks length alone, so "aaaaaaaa" passes and the seven characters of "short1A" do not.
  // High also refuses runs of three: 123 upwards, 321 downwards, qqq repeated, Qwe along a
  // keyboard row and Edc up a column, both regardless of case. Very_high wants a symbol on top,
  // and a space counts as one. "Zt8#mK2!abc" has all the classes but still falls on abc.
  const Case cases[] = {
      {"low", "aaaaaaaa", true},           {"low", "short1A", false},
      {"medium", "abcdefgh", false},       {"medium", "qzmxpwlk", false},
      {"medium", "abcdefg1", true},        {"medium", "aaaaaaa1", true},
      {"bogus", "qzmxpwlk", false},        {"bogus", "qzmxpwl1", true},
      {"high", "Zt8mK2qP", true},          {"high", "Zt8mK123", false},
      {"high", "Zt8mK321", false},         {"high", "Zt8mKqqq", false},
      {"high", "Zt8mQwe9", false},         {"high", "Zt8mEdc9", false},
      {"high", "Zt8mik9P", true},          {"high", "zt8mk2qp", false},
      {"very_high", "Zt8mK2qP", false},    {"very_high", "Zt8#mK2q", true},
      {"very_high", "Zt8 mK2q", true},     {"very_high", "Zt8#m", false},
      {"very_high", "Zt8#mK2!abc", false},
  };
  for (const auto& c : cases) {
    auto res = ValidatePassword(c.password, c.level);
    EXPECT_EQ(res.has_value(), c.ok) << c.level << " " << c.password;
    // A refusal carries the same error and text whichever rule or level caused it, so the message
    // does not tell the cases apart.
    if (!res) {
      EXPECT_TRUE(res.error().Is(ErrWeakPassword));
      EXPECT_EQ(res.error().message(), "密码需至少 8 位，且包含大写字母、小写字母和数字");
    }
  }
}

// A run needs three neighbouring characters, so "aa" is too short and "a1b2c3" is broken up by its
// digits. Case is folded ("AaA" is weak). Characters are compared as code points: U+4E00, 4E01,
// 4E02 is a run, while 一丁七 ends in 4E03 and is not. An invalid byte also breaks a run, so
// "q\xffwe" does not count as qwe.
TEST(PasswordPolicyTest, WeakSequencesAndClasses) {
  struct Case {
    const char* password;
    bool weak;
  };
  const Case cases[] = {
      {"", false},       {"aa", false},      {"AaA", true},
      {"x9A8b7", false}, {"CBA", true},      {"zyx", true},
      {"a1b2c3", false}, {"rtyu", true},     {"mnb", true},
      {"lkj", true},     {"zaq", true},      {"xik9ki", false},
      {"olp", false},    {"一丁七", false},  {"\u4e00\u4e01\u4e02", true},
      {"ééé", true},     {"q\xffwe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWeakSequence(c.password), c.weak) << c.password;

  EXPECT_TRUE(HasAtLeastN("密码abc", 2));  // non-Latin letters are symbols
  EXPECT_FALSE(HasAtLeastN("abcdef", 2));
  // The classes are lower case, upper case, digit and symbol. "aB1 " reaches four through its
  // space, while "aB1c" repeats lower case and stays at three.
  EXPECT_TRUE(HasAtLeastN("aB1 ", 4));
  EXPECT_FALSE(HasAtLeastN("aB1c", 4));
}

// Says "taken" for the first `taken` names, then "free"; or fails.
class ScriptedChecker final : public accounts::UsernameChecker {
 public:
  // The name is recorded before the failure check, so a failing lookup is counted in `asked` too.
  // The size is compared after the push: with taken = 3, calls one to three answer true and the
  // fourth answers false.
  Result<bool> ExistsByUsername(const std::string& name) override {
    asked.push_back(name);
    if (fail) return Fail("db down");
    return static_cast<int>(asked.size()) <= taken;
  }
  int taken = 0;
  bool fail = false;
  std::vector<std::string> asked;
};

TEST(GenerateUsernameTest, RetriesUntilFreeAndGivesUp) {
  const std::regex shape("[a-z0-9]{10}");
  ScriptedChecker some;
  some.taken = 3;
  auto name = GenerateUsername(some, 20);
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(std::regex_match(*name, shape)) << *name;
  // Three taken names and the free one make four lookups, and the name returned must be the last
  // one asked about.
  EXPECT_EQ(some.asked.size(), 4u);
  EXPECT_EQ(some.asked.back(), *name);

  ScriptedChecker all;
  all.taken = 1000;
  auto none = GenerateUsername(all, 0);  // 0 means 20
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "生成用户名失败，请重试");
  EXPECT_EQ(all.asked.size(), 20u);

  ScriptedChecker broken;
  broken.fail = true;
  // A lookup error ends the search at once. Treating it as "taken" would use up the remaining
  // attempts, and treating it as "free" would return an unchecked name.
  EXPECT_FALSE(GenerateUsername(broken, 20).has_value());
  EXPECT_EQ(broken.asked.size(), 1u);

  EXPECT_EQ(RandomUsername(37).value().size(), 37u);
}

// Builds the service over a migrated database, with the hasher faked and the clock set by hand.
// Members are destroyed in reverse order, so auth_ goes first and db_ last. Keep that declaration
// order, because the later members are built from references to the earlier ones.
class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    ASSERT_TRUE(db::EnsureEmailIndexes(db_.pool(), nullptr));
    ::lv::testing::UseStandardRoles();
    site_ = std::move(config::SiteSettings::New(db_.pool()).value());
    auth_settings_ = std::make_unique<SiteAuthSettings>(*site_);
    // The timeouts have to be in cfg_ before the next lines, which derive the store's timeouts
    // from it and pass it to the manager.
    cfg_.session.idle_timeout = 30;
    cfg_.session.remember_timeout = 43200;
    store_ = std::make_unique<session::MemoryStore>(session::TimeoutsFrom(cfg_), clock_);
    sessions_ = std::make_unique<session::Manager>(*store_, users_, cfg_, clock_);
    // The last string is a hash in CountingHasher's format that kPassword and the wrong passwords
    // used here do not match. Another hasher with a different format would need a different value.
    auth_ = std::make_unique<AuthService>(users_, hasher_, *sessions_, *auth_settings_,
                                          "fake:\x01no-password", clock_);
  }

  // ASSERT_TRUE leaves just this helper. When a setting cannot be stored, the failure is recorded
  // but the calling test carries on.
  void Set(const std::string& key, const std::string& value) {
    ASSERT_TRUE(site_->Set(key, value));
  }

  // Writes the row directly, to reach states such as banned or locked without going through the
  // service. `status` and `deleted_at` are set independently: with soft_deleted false the CASE has
  // no ELSE and yields NULL. The counter in the username keeps the names distinct within a test.
  std::int64_t Insert(const std::string& email, const std::string& role, const std::string& status,
                      bool soft_deleted = false) {
    auto row = db_.pool().ExecOne(
        "INSERT INTO users (email, password_hash, username, role, status, delete_reason, "
        "deleted_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, 'why', "
        "CASE WHEN $6::boolean THEN now() END, now(), now()) RETURNING id",
        db::Args(email, std::string("fake:") + kPassword, "u" + std::to_string(++seq_), role,
                 status, soft_deleted));
    return row.value()[0].as<std::int64_t>();
  }

  // The row as login sees it.
  model::User Row(const std::string& email) { return users_.FindByEmailUnscoped(email).value(); }

  // A missing session is reported by the EXPECT and then replaced with a default one, so the
  // caller's field checks can still run without reading an empty optional.
  session::Session SessionOf(const AuthOutcome& out) {
    auto s = store_->Get(out.session_id);
    EXPECT_TRUE(s.has_value() && s->has_value());
    return s.value().value_or(session::Session{});
  }

  std::int64_t SessionCount() { return store_->Metrics().ActiveCount; }

  // Runs `op` and returns how many comparisons it made.
  template <class Op>
  int Comparisons(Op op) {
    // Taking the difference leaves earlier logins in the same test out of the count.
    int before = hasher_.verifies;
    op();
    return hasher_.verifies - before;
  }

  testing::TestDatabase db_;
  // Stands still, because no test here advances it. Times written by the service can therefore be
  // compared for equality.
  ManualClock clock_{TimePoint(std::chrono::seconds(1'800'000'000))};
  config::Config cfg_;
  std::unique_ptr<config::SiteSettings> site_;
  std::unique_ptr<SiteAuthSettings> auth_settings_;
  accounts::UserRepo users_{db_.pool()};
  std::unique_ptr<session::MemoryStore> store_;
  std::unique_ptr<session::Manager> sessions_;
  CountingHasher hasher_;
  std::unique_ptr<AuthService> auth_;
  int seq_ = 0;
  const ClientInfo client_{"203.0.113.9", "TestAgent/1"};
};

TEST_F(AuthServiceTest, RegisterCreatesMemberAndSession) {
  auto out = auth_->Register("new@example.com", kPassword, kPassword, true, client_);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  // Register takes no username, so the account gets a generated one, in the same ten-character
  // shape GenerateUsername produces.
  EXPECT_TRUE(std::regex_match(out->user.username, std::regex("[a-z0-9]{10}")));
  EXPECT_EQ(out->user.role, "user");
  EXPECT_EQ(out->user.status, "active");
  EXPECT_EQ(out->user.reg_ip, "203.0.113.9");
  EXPECT_EQ(out->user.password_hash, std::string("fake:") + kPassword);
  EXPECT_EQ(hasher_.hashes, 1);

  auto s = SessionOf(*out);
  EXPECT_EQ(s.UserID, static_cast<std::uint64_t>(out->user.id));
  EXPECT_TRUE(s.RememberMe);
  EXPECT_EQ(s.IP, "203.0.113.9");
  EXPECT_EQ(s.UserAgent, "TestAgent/1");
  // True means the address is already in use, not that it is free to register.
  EXPECT_TRUE(auth_->CheckEmail("new@example.com").value());
  EXPECT_FALSE(auth_->CheckEmail("other@example.com").value());
}

// An account its owner deleted has status "deleted" but no deleted_at here, and it still holds its
// address. Contrast this with the locked row of the next test, which has deleted_at set and gives
// its address up.
TEST_F(AuthServiceTest, RegisterRefusals) {
  Insert("live@example.com", "user", "active");
  Insert("selfdeleted@example.com", "user", "deleted");
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string email, password, confirm;
    const Error* want;
  };
  const Case cases[] = {
      {"duplicate", [] {}, "live@example.com", kPassword, kPassword, &ErrEmailExists},
      {"duplicate of a self-deleted account", [] {}, "selfdeleted@example.com", kPassword,
       kPassword, &ErrEmailExists},
      {"confirmation differs", [] {}, "a@example.com", kPassword, "other",
       &common::ErrInvalidParam},
      {"weak at medium", [] {}, "a@example.com", "abcdefgh", "abcdefgh", &ErrWeakPassword},
      {"weak at very_high", [this] { Set("password.strength", "very_high"); }, "a@example.com",
       "Zt8mK2qP", "Zt8mK2qP", &ErrWeakPassword},
      {"registration off", [this] { Set("registration.enabled", "false"); }, "a@example.com",
       kPassword, kPassword, &ErrRegistrationDisabled},
      {"maintenance", [this] { Set("maintenance.enabled", "true"); }, "a@example.com", kPassword,
       kPassword, &ErrMaintenanceMode},
  };
  // Settings changed by one row stay in force for the rows after it, so the order of the table
  // matters. The last two rows run at very_high, which kPassword satisfies. The maintenance row
  // runs with registration off as well, which shows that maintenance is reported ahead of disabled
  // registration.
  for (const auto& c : cases) {
    c.setup();
    auto out = auth_->Register(c.email, c.password, c.confirm, false, client_);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_TRUE(out.error().Is(*c.want)) << c.name << ": " << out.error().message();
  }
  // Every refusal above comes before hashing, so a rejected request does not pay for a hash.
  EXPECT_EQ(hasher_.hashes, 0);
}

// Two rows now share one address, the locked one with deleted_at set and the new one. Login has to
// pick the live row; picking the other would answer ErrUserLocked.
TEST_F(AuthServiceTest, AddressOfALockedAccountCanBeRegisteredAndLoggedInto) {
  Insert("reuse@example.com", "user", "locked", true);
  auto reg = auth_->Register("reuse@example.com", kPassword, kPassword, false, client_);
  ASSERT_TRUE(reg.has_value()) << reg.error().message();
  auto login = auth_->Login("reuse@example.com", kPassword, false, client_);
  ASSERT_TRUE(login.has_value()) << login.error().message();
  EXPECT_EQ(login->user.id, reg->user.id);
}

// Each outcome costs one password comparison, also for an address without an account. With a real,
// slow hasher, a skipped comparison would let response time show which addresses exist.
TEST_F(AuthServiceTest, LoginOutcomesCostOneComparisonEach) {
  Insert("active@example.com", "user", "active");
  Insert("banned@example.com", "user", "banned");
  Insert("locked@example.com", "user", "locked", true);
  Insert("lockedbanned@example.com", "user", "banned", true);
  Insert("deleted@example.com", "user", "deleted");
  struct Case {
    std::string email, password;
    const Error* want;  // nullptr: success
  };
  // The deleted_at column outranks status: "lockedbanned" has status banned and is refused as
  // locked, while a banned account without deleted_at may log in. A deleted account offers
  // restoring just for the right password; a wrong one gets the same ErrInvalidCred as an unknown
  // address.
  const Case cases[] = {
      {"nobody@example.com", kPassword, &ErrInvalidCred},
      {"active@example.com", "wrong-pass", &ErrInvalidCred},
      {"locked@example.com", kPassword, &ErrUserLocked},
      {"lockedbanned@example.com", kPassword, &ErrUserLocked},
      {"deleted@example.com", "wrong-pass", &ErrInvalidCred},
      {"deleted@example.com", kPassword, &ErrNeedsConfirmRestore},
      {"banned@example.com", kPassword, nullptr},
      {"active@example.com", kPassword, nullptr},
  };
  for (const auto& c : cases) {
    std::int64_t sessions_before = SessionCount();
    Result<AuthOutcome> out = Fail("not run");
    EXPECT_EQ(Comparisons([&] { out = auth_->Login(c.email, c.password, false, client_); }), 1)
        << c.email;
    if (c.want == nullptr) {
      ASSERT_TRUE(out.has_value()) << c.email << ": " << out.error().message();
      EXPECT_EQ(SessionCount(), sessions_before + 1);
    } else {
      ASSERT_FALSE(out.has_value()) << c.email;
      EXPECT_TRUE(out.error().Is(*c.want)) << c.email << ": " << out.error().message();
      // Is() is a match rather than an identity test, so this makes sure the locked error does not
      // also pass for wrong credentials.
      EXPECT_FALSE(c.want == &ErrUserLocked && out.error().Is(ErrInvalidCred));
      EXPECT_EQ(SessionCount(), sessions_before) << c.email;
    }
  }
  EXPECT_EQ(Row("deleted@example.com").status, "deleted");  // login never changes the state
}

TEST_F(AuthServiceTest, SuccessfulLoginRecordsAddressAndTimeAndRememberMe) {
  Insert("active@example.com", "user", "active");
  // A value set outside the service shows that the login's update leaves unrelated columns alone;
  // it is read back as 70 below.
  db_.ExecRaw("UPDATE users SET energy = 70");
  auto out = auth_->Login("active@example.com", kPassword, true, client_);
  ASSERT_TRUE(out.has_value());
  const TimePoint now = clock_.Now();
  EXPECT_EQ(out->user.last_login_ip, "203.0.113.9");
  EXPECT_EQ(out->user.last_login_at, now);
  auto row = Row("active@example.com");
  EXPECT_EQ(row.last_login_ip, "203.0.113.9");
  EXPECT_EQ(row.last_login_at, now);
  // Insert filled updated_at with the database's now(), so equality with the manual clock proves
  // that the login itself wrote the column.
  EXPECT_EQ(row.updated_at, now);
  EXPECT_EQ(row.energy, 70);
  EXPECT_TRUE(SessionOf(*out).RememberMe);

  auto brief = auth_->Login("active@example.com", kPassword, false, client_);
  ASSERT_TRUE(brief.has_value());
  EXPECT_FALSE(SessionOf(*brief).RememberMe);
}

TEST_F(AuthServiceTest, MaintenanceAdmitsOnlyOwners) {
  Insert("admin@example.com", "admin", "active");
  Insert("owner@example.com", "owner", "active");
  Set("maintenance.enabled", "true");
  // An administrator with the right password and an address without an account get the same answer
  // at the same cost. During maintenance the reply therefore does not tell whether an account
  // exists.
  for (const char* email : {"admin@example.com", "nobody@example.com"}) {
    Result<AuthOutcome> out = Fail("not run");
    EXPECT_EQ(Comparisons([&] { out = auth_->Login(email, kPassword, false, client_); }), 1);
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(out.error().Is(ErrMaintenanceMode)) << email;
  }
  EXPECT_TRUE(auth_->Login("owner@example.com", kPassword, false, client_).has_value());
}

// Restoring also counts as a login: it records the address and opens a session with the remember
// flag passed in. The old delete_reason is kept, so a filled reason does not mean that the account
// is deleted now.
TEST_F(AuthServiceTest, ConfirmRestoreReactivatesTheAccount) {
  auto id = Insert("deleted@example.com", "user", "deleted");
  auto out = auth_->ConfirmRestore("deleted@example.com", kPassword, true, client_);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->user.id, id);
  EXPECT_EQ(out->user.status, "active");
  auto row = Row("deleted@example.com");
  EXPECT_EQ(row.status, "active");
  EXPECT_EQ(row.last_login_ip, "203.0.113.9");
  EXPECT_EQ(row.delete_reason, "why");
  EXPECT_TRUE(SessionOf(*out).RememberMe);
  EXPECT_TRUE(auth_->Login("deleted@example.com", kPassword, false, client_).has_value());
}

TEST_F(AuthServiceTest, ConfirmRestoreRefusals) {
  Insert("deleted@example.com", "user", "deleted");
  Insert("active@example.com", "user", "active");
  Insert("locked@example.com", "user", "locked", true);
  struct Case {
    std::string email, password;
    const Error* want;
  };
  // Two answers differ from Login's. A locked account with the right password gets ErrInvalidCred
  // here, not ErrUserLocked, and an active account with the right password gets ErrUserNotFound
  // because there is nothing to restore.
  const Case cases[] = {
      {"nobody@example.com", kPassword, &ErrInvalidCred},
      {"deleted@example.com", "wrong-pass", &ErrInvalidCred},
      {"locked@example.com", kPassword, &ErrInvalidCred},
      {"active@example.com", "wrong-pass", &ErrInvalidCred},
      {"active@example.com", kPassword, &ErrUserNotFound},
  };
  for (const auto& c : cases) {
    Result<AuthOutcome> out = Fail("not run");
    EXPECT_EQ(
        Comparisons([&] { out = auth_->ConfirmRestore(c.email, c.password, false, client_); }), 1)
        << c.email;
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(out.error().Is(*c.want)) << c.email << ": " << out.error().message();
  }
  // Set after the loop, since it would otherwise replace the errors expected there. The
  // credentials used next are correct, so maintenance is the sole reason for the refusal, and the
  // row must stay deleted.
  Set("maintenance.enabled", "true");
  auto during = auth_->ConfirmRestore("deleted@example.com", kPassword, false, client_);
  ASSERT_FALSE(during.has_value());
  EXPECT_TRUE(during.error().Is(ErrMaintenanceMode));
  EXPECT_EQ(Row("deleted@example.com").status, "deleted");
  EXPECT_EQ(SessionCount(), 0);
}

TEST_F(AuthServiceTest, DatabaseFailureIsNotReportedAsWrongCredentials) {
  // With the table renamed, queries on users fail while the connection keeps working. Login must
  // pass that on as a different error, and CheckEmail must fail instead of answering "not in use".
  db_.ExecRaw("ALTER TABLE users RENAME TO users_away");
  auto out = auth_->Login("a@example.com", kPassword, false, client_);
  ASSERT_FALSE(out.has_value());
  EXPECT_FALSE(out.error().Is(ErrInvalidCred));
  EXPECT_FALSE(auth_->CheckEmail("a@example.com").has_value());
}

}  // namespace
}  // namespace lv::accounts

namespace lv::accounts {
namespace {

// Guards against a login that checks the old hash before the change but stores its session after
// the revocation. Six threads keep logging in with the old password while it is changed, and
// afterwards none of the sessions they obtained may validate.
TEST_F(AuthServiceTest, NoLoginWithTheOldPasswordOutlivesAPasswordChange) {
  // Real time: sessions and the revocation are compared by the clock.
  session::MemoryStore store(session::TimeoutsFrom(cfg_), SystemClock::Instance());
  session::Manager sessions(store, users_, cfg_, SystemClock::Instance());
  SlowHasher slow;
  // Shares users_ and the settings with the fixture but has its own store, manager and hasher, so
  // the unsynchronised counters of hasher_ are not touched by the threads.
  AuthService auth(users_, slow, sessions, *auth_settings_, "fake:\x01no-password",
                   SystemClock::Instance());
  const std::int64_t uid = Insert("race@example.com", "user", "active");
  constexpr char kNewPassword[] = "Qw9#nL3r";

  std::atomic<bool> changed{false};
  // Counts attempts begun after the change, successful or not. The threads share it, and each may
  // pass the check at 59 before adding one, so it ends between 60 and 65.
  std::atomic<int> logins_after_change{0};
  std::mutex mu;
  std::vector<std::string> old_password_sessions;  // guarded by mu
  std::vector<std::thread> thieves;
  for (int t = 0; t < 6; ++t) {
    thieves.emplace_back([&] {
      // Keep trying until well after the change has finished.
      while (logins_after_change.load() < 60) {
        if (changed.load()) ++logins_after_change;
        auto out = auth.Login("race@example.com", kPassword, false, client_);
        if (!out) continue;
        std::lock_guard lock(mu);
        old_password_sessions.push_back(out->session_id);
      }
    });
  }
  while (true) {
    {
      // The lock has a block of its own so that it is released before the sleep; holding it would
      // stall the threads that add sessions. Waiting for 20 sessions makes the change land among
      // running logins instead of ahead of them.
      std::lock_guard lock(mu);
      if (old_password_sessions.size() >= 20) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(auth.ChangePassword(uid, kPassword, kNewPassword)) << "change failed";
  // The threads count their attempts, and so finish, just once this is true. It has to be set
  // before the joins.
  changed = true;
  for (auto& t : thieves) t.join();

  // Reading without the mutex is fine here because the threads have been joined.
  for (const std::string& id : old_password_sessions) {
    EXPECT_FALSE(sessions.Validate(id).has_value()) << "a session of the old password lives";
  }
  // The counterpart check: a session opened with the new password must validate, so a revocation
  // that also hit later sessions would fail here.
  auto owner = auth.Login("race@example.com", kNewPassword, false, client_);
  ASSERT_TRUE(owner.has_value()) << owner.error().message();
  EXPECT_TRUE(sessions.Validate(owner->session_id).has_value());
}

}  // namespace
}  // namespace lv::accounts
