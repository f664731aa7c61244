// The session manager over a memory store, a manual clock and an in-memory
// user lookup: creation, lifetimes, refresh on validation, the two ways a
// user lookup can fail, remarks and bulk logout.
#include "session/manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "session/memory_store.h"
#include "session/session_fixtures.h"

namespace lv::session {
namespace {

using namespace std::chrono;
using fixtures::FakeUsers;
using fixtures::LogCapture;

// A store that passes everything to a MemoryStore but can be told to fail
// reads or writes, as a broken backend would.
class BreakableStore final : public Store {
 public:
  // Only a reference is kept, so the inner store must outlive this one. The fixture declares
  // memory_ ahead of store_ for that reason.
  explicit BreakableStore(Store& inner) : inner_(inner) {}
  bool fail_get = false;
  // Makes both Set and Update fail, so a test need not know which of the two a manager call writes
  // through. Deletes and listings still reach the inner store.
  bool fail_set = false;
  const Error failure{"backend down"};

  int Cleanup() override { return inner_.Cleanup(); }
  Result<void> Delete(const std::string& id) override { return inner_.Delete(id); }
  Result<void> DeleteByUID(std::uint64_t uid) override { return inner_.DeleteByUID(uid); }
  Result<void> DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) override {
    return inner_.DeleteByUIDExclude(uid, keep);
  }
  Result<std::optional<Session>> Get(const std::string& id) override {
    // A failing read returns before the inner store is asked, so after_get does not run for it.
    if (fail_get) return Fail(failure);
    // The result is taken before the hook runs. Whatever the hook does to the inner store, the
    // caller still receives the session as it was, which is how the logout tests create a stale
    // read.
    auto found = inner_.Get(id);
    if (after_get) after_get(id);
    return found;
  }
  Result<std::vector<Session>> ListByUID(std::uint64_t uid) override {
    return inner_.ListByUID(uid);
  }
  StoreMetrics Metrics() override { return inner_.Metrics(); }
  bool Complete() const override { return complete; }
  bool complete = true;
  Result<void> Set(const Session& s) override {
    if (fail_set) return Fail(failure);
    return inner_.Set(s);
  }
  Result<bool> Update(const Session& s) override {
    if (fail_set) return Fail(failure);
    return inner_.Update(s);
  }
  // Runs right after a read: another request acting in between.
  std::function<void(const std::string& id)> after_get;

 private:
  Store& inner_;
};

// Wires one manager to a memory store through the breakable one. Tests act through manager_, cause
// faults through store_ and users_, and check the outcome in memory_ directly. Member order
// matters, because later members hold or are built from earlier ones.
class ManagerTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so alice_ is ready here although it is declared
  // below users_.
  ManagerTest() { users_.Put(alice_); }

  std::string Create(bool remember_me = false, const model::User* user = nullptr) {
    auto id = manager_.Create(user ? *user : alice_, remember_me, "198.51.100.4",
                              "Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0");
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful result. A failure is recorded and the helper goes on with an empty id.
    EXPECT_TRUE(id.has_value()) << id.error().message();
    return id.value_or("");
  }
  // Reads the memory store itself, past fail_get and after_get, so a check neither fails with the
  // simulated backend nor sets off the hook.
  std::optional<Session> Stored(const std::string& id) { return memory_.Get(id).value(); }

  LogCapture log_;
  // The store and the manager share this clock, so one Advance ages sessions for both.
  ManualClock clock_;
  fixtures::FixedLifetimes lifetimes_{fixtures::kIdleMinutes, fixtures::kRememberMinutes};
  MemoryStore memory_{TimeoutsFrom(lifetimes_), clock_};
  BreakableStore store_{memory_};
  FakeUsers users_;
  Manager manager_{store_, users_, lifetimes_, clock_};
  model::User alice_ = fixtures::MakeUser(7, "alice");
  const nanoseconds idle_ = minutes(fixtures::kIdleMinutes);
  const nanoseconds remember_ = minutes(fixtures::kRememberMinutes);
};

TEST_F(ManagerTest, CreateStoresTheUserAndLogsOnlyAShortenedId) {
  std::string a = Create(false);
  std::string b = Create(true);
  // An id is 64 lowercase hex digits, which the shortened form in the log cuts to its first 16.
  const std::regex hex64("[0-9a-f]{64}");
  EXPECT_TRUE(std::regex_match(a, hex64)) << a;
  EXPECT_TRUE(std::regex_match(b, hex64)) << b;
  EXPECT_NE(a, b);

  auto s = Stored(a);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->UserID, 7u);
  EXPECT_EQ(s->Email, alice_.email);
  EXPECT_EQ(s->Username, "alice");
  EXPECT_EQ(s->Avatar, alice_.avatar);
  EXPECT_EQ(s->Role, "user");
  EXPECT_EQ(s->Status, "active");
  EXPECT_EQ(s->Exp, 10);
  EXPECT_FALSE(s->RememberMe);
  EXPECT_EQ(s->IP, "198.51.100.4");
  EXPECT_EQ(s->Remark, "");
  EXPECT_EQ(s->CreatedAt, clock_.Now());
  EXPECT_EQ(s->LastAccess, s->CreatedAt);
  EXPECT_TRUE(Stored(b)->RememberMe);

  EXPECT_TRUE(log_.Has("[SessionManager] Created sid=" + a.substr(0, 16) +
                       "... uid=7 rememberMe=false ip=198.51.100.4"))
      << log_.Dump();
  EXPECT_TRUE(log_.Has("[SessionManager] Created sid=" + b.substr(0, 16) +
                       "... uid=7 rememberMe=true ip=198.51.100.4"))
      << log_.Dump();
  // Searching for the full 64 characters lets the 16-character prefix through and fails on any
  // line that holds a usable id.
  for (const auto& line : log_.Lines()) {
    EXPECT_EQ(line.find(a), std::string::npos) << line;
    EXPECT_EQ(line.find(b), std::string::npos) << line;
  }
}

TEST_F(ManagerTest, CreateReturnsTheStoreErrorAndLogsNothing) {
  store_.fail_set = true;
  auto id = manager_.Create(alice_, false, "198.51.100.4", "ua");
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().Is(store_.failure));
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
  // Asks the inner store, to show that the failed creation left nothing behind.
  EXPECT_EQ(memory_.Metrics().ActiveCount, 0);
}

TEST_F(ManagerTest, ValidateYieldsNoneSilentlyForEmptyUnknownExpiredOrUnreadable) {
  std::string expired = Create(false);
  // The order matters: the first session is now one second past its limit, while the next is
  // created after the jump and is still live. Its rejection below can therefore only come from the
  // failed read.
  clock_.Advance(idle_ + seconds(1));
  std::string unreadable = Create(false);
  // Drops the two creation lines, so that the final check sees only what the validations log.
  log_.Clear();

  for (const std::string& id : {std::string(), std::string(64, 'f'), expired}) {
    EXPECT_FALSE(manager_.Validate(id).has_value()) << id;
  }
  store_.fail_get = true;
  EXPECT_FALSE(manager_.Validate(unreadable).has_value());
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
}

// The limit is inclusive: an idle gap of exactly 30 minutes still validates, and one nanosecond
// more does not. With remember-me, a gap of 90 minutes is well inside the 10080-minute limit.
TEST_F(ManagerTest, LifetimesAreIdleLimitsSelectedByRememberMe) {
  struct Case {
    const char* name;
    bool remember_me;
    nanoseconds gap;
    bool live;
  };
  const Case cases[] = {
      {"plain at exactly its timeout", false, idle_, true},
      {"plain just past its timeout", false, idle_ + nanoseconds(1), false},
      {"remember-me past the idle timeout", true, idle_ + hours(1), true},
      {"remember-me at exactly its timeout", true, remember_, true},
      {"remember-me past its timeout", true, remember_ + seconds(1), false},
  };
  for (const auto& c : cases) {
    // The clock is not reset between cases. Each case creates its own session first, so the gap is
    // measured from that session's last access.
    std::string id = Create(c.remember_me);
    clock_.Advance(c.gap);
    EXPECT_EQ(manager_.Validate(id).has_value(), c.live) << c.name;
  }
}

TEST_F(ManagerTest, EveryValidationSlidesTheExpiry) {
  std::string id = Create(false);
  const TimePoint created = clock_.Now();
  for (int i = 0; i < 5; ++i) {  // 4.5 idle timeouts in all
    // Each step is 27 minutes of the 30 allowed, and five steps make 135 minutes. The session
    // survives only if every validation restarts the idle period. Multiplying first matters, as 9
    // / 10 on its own is zero in integer arithmetic.
    clock_.Advance(idle_ * 9 / 10);
    auto s = manager_.Validate(id);
    ASSERT_TRUE(s.has_value()) << "validation " << i;
    EXPECT_EQ(s->LastAccess, clock_.Now());
    EXPECT_EQ(s->CreatedAt, created);
  }
  // The returned session could carry a new time that was never saved, so the stored one is checked
  // too.
  EXPECT_EQ(Stored(id)->LastAccess, clock_.Now());
  clock_.Advance(idle_ + seconds(1));
  EXPECT_FALSE(manager_.Validate(id).has_value());
}

TEST_F(ManagerTest, ValidationRefreshesTheUserButKeepsTheEmail) {
  std::string id = Create(false);
  model::User changed = alice_;
  changed.email = "new@example.com";
  changed.username = "alice2";
  changed.avatar = "/uploads/avatars/new.webp";
  changed.role = "admin";
  changed.status = "banned";
  changed.exp = 99;
  // Replaces the whole row for id 7. The session still holds the values from its creation until
  // the next validation.
  users_.Put(changed);

  auto s = manager_.Validate(id);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Username, "alice2");
  EXPECT_EQ(s->Avatar, "/uploads/avatars/new.webp");
  EXPECT_EQ(s->Role, "admin");
  EXPECT_EQ(s->Status, "banned");  // status is carried, the guards judge it
  EXPECT_EQ(s->Exp, 99);
  // The email stays as it was at creation even though the row has a new one, both in the returned
  // session and in the stored one.
  EXPECT_EQ(s->Email, alice_.email);
  auto stored = Stored(id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Role, "admin");
  EXPECT_EQ(stored->Email, alice_.email);
}

TEST_F(ManagerTest, ValidationOfAVanishedUserDeletesTheSession) {
  std::string id = Create(false);
  users_.Remove(7);
  EXPECT_FALSE(manager_.Validate(id).has_value());
  EXPECT_TRUE(log_.Has("[SessionManager] Validate: user not found uid=7 err=" +
                       session::ErrUserNotFound.message()))
      << log_.Dump();
  EXPECT_FALSE(Stored(id).has_value());
  // With the user back, a session that had merely been refused would validate again. It still
  // fails, because the first validation deleted it.
  users_.Put(alice_);
  EXPECT_FALSE(manager_.Validate(id).has_value());
}

TEST_F(ManagerTest, DatabaseFailureKeepsTheSessionForLaterRequests) {
  std::string id = Create(false);
  // Any error other than ErrUserNotFound says nothing about whether the user exists, so the
  // request gets no session but the stored one must stay.
  users_.FailWith(Error("connection refused"));
  EXPECT_FALSE(manager_.Validate(id).has_value());
  EXPECT_TRUE(log_.Has("uid=7 err=connection refused")) << log_.Dump();
  EXPECT_TRUE(Stored(id).has_value());

  // An empty optional ends the simulated failure, and the same id validates again without a new
  // login.
  users_.FailWith(std::nullopt);
  auto s = manager_.Validate(id);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->UserID, 7u);
}

TEST_F(ManagerTest, FailedWriteBackIsLoggedAndTheSessionStillYielded) {
  std::string id = Create(false);
  // Set only after Create, which needs a working write. The read and the user lookup still
  // succeed, so only saving the new access time fails.
  store_.fail_set = true;
  clock_.Advance(minutes(1));
  EXPECT_TRUE(manager_.Validate(id).has_value());
  EXPECT_TRUE(log_.Has("[SessionManager] Validate: touch failed sid=" + id.substr(0, 16) +
                       "... err=backend down"))
      << log_.Dump();
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.find(id), std::string::npos) << line;
}

// A session the store cannot vouch for is "unknown", not "gone": the
// request is anonymous, but the caller keeps the cookie.
TEST_F(ManagerTest, ASessionTheStoreCannotSeeIsUnknownNotGone) {
  std::string id = Create();
  struct Case {
    const char* name;
    bool fail_get;
    bool complete;
    std::string id;
    bool unknown;
  };
  // The first case uses a real id whose read fails. The other two use the same absent id and
  // differ only in Complete(): a miss counts as gone only when the store claims to hold every
  // session.
  const Case cases[] = {{"store failed", true, true, id, true},
                        {"answering from a partial copy", false, false, "missing", true},
                        {"really gone", false, true, "missing", false}};
  for (const auto& c : cases) {
    store_.fail_get = c.fail_get;
    store_.complete = c.complete;
    // Starts at the opposite of the expected value, so a Validate that leaves the flag untouched
    // fails the case.
    bool unknown = !c.unknown;
    EXPECT_FALSE(manager_.Validate(c.id, &unknown).has_value()) << c.name;
    EXPECT_EQ(unknown, c.unknown) << c.name;
  }
  store_.fail_get = false;
  store_.complete = true;
  bool unknown = true;
  EXPECT_TRUE(manager_.Validate(id, &unknown).has_value());
  EXPECT_FALSE(unknown);
}

// A logout that lands between a request's read of the session and its
// write-back stays a logout: the write-back never brings the session back.
TEST_F(ManagerTest, ALogoutDuringValidationIsNotUndone) {
  std::string id = Create();
  // The hook deletes the session once the manager has its copy. ASSERT_TRUE is allowed in this
  // lambda because it returns void.
  store_.after_get = [this](const std::string& sid) { ASSERT_TRUE(memory_.Delete(sid)); };
  EXPECT_FALSE(manager_.Validate(id).has_value());
  store_.after_get = nullptr;
  EXPECT_FALSE(Stored(id).has_value());
  EXPECT_FALSE(manager_.Validate(id).has_value());

  std::string other = Create();
  store_.after_get = [this](const std::string& sid) { ASSERT_TRUE(memory_.Delete(sid)); };
  // The remark is lost with the session, yet the call reports success: a session that ended
  // meanwhile is not an error.
  EXPECT_TRUE(manager_.UpdateRemark(other, alice_.id, "办公室"));
  store_.after_get = nullptr;
  EXPECT_FALSE(Stored(other).has_value());
}

TEST_F(ManagerTest, UpdateRemarkOnlyTouchesTheOwnersSession) {
  std::string mine = Create(false);
  ASSERT_TRUE(manager_.UpdateRemark(mine, 7, "家里的电脑").has_value());
  EXPECT_EQ(Stored(mine)->Remark, "家里的电脑");

  // Another user's id gets the same success as the owner's, and the remark stays unchanged.
  ASSERT_TRUE(manager_.UpdateRemark(mine, 8, "hijack").has_value());
  EXPECT_EQ(Stored(mine)->Remark, "家里的电脑");

  const std::string missing(64, 'e');
  ASSERT_TRUE(manager_.UpdateRemark(missing, 7, "ghost").has_value());
  EXPECT_FALSE(Stored(missing).has_value());
  // Still only the one session, so a remark on an unknown id does not create an entry.
  EXPECT_EQ(memory_.Metrics().ActiveCount, 1);

  store_.fail_get = true;
  auto failed = manager_.UpdateRemark(mine, 7, "x");
  // Unlike a wrong owner or an unknown id, a failed read is handed to the caller as an error.
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Is(store_.failure));
}

TEST_F(ManagerTest, DestroyVariants) {
  model::User bob = fixtures::MakeUser(8, "bob");
  users_.Put(bob);
  std::string a = Create(false), current = Create(true), c = Create(false);
  std::string bobs = Create(false, &bob);

  // Ends the sessions of user 7 except the one named. Those of user 8 are not touched, as the
  // validation of bobs shows below.
  ASSERT_TRUE(manager_.DestroyOtherByUID(7, current).has_value());
  auto left = manager_.ListByUID(7);
  ASSERT_TRUE(left.has_value());
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->front().ID, current);
  EXPECT_TRUE(manager_.Validate(current).has_value());
  EXPECT_FALSE(manager_.Validate(a).has_value());
  EXPECT_FALSE(manager_.Validate(c).has_value());
  EXPECT_TRUE(manager_.Validate(bobs).has_value());

  ASSERT_TRUE(manager_.Destroy(bobs).has_value());
  EXPECT_FALSE(manager_.Validate(bobs).has_value());
  ASSERT_TRUE(manager_.DestroyByUID(7).has_value());
  EXPECT_TRUE(manager_.ListByUID(7)->empty());
  EXPECT_EQ(manager_.GetStoreMetrics().ActiveCount, 0);
}

TEST_F(ManagerTest, ASessionOlderThanTheMembersRevocationNeverValidates) {
  std::string before = Create(false);
  Session copy = *Stored(before);
  // Puts the revocation mark one second after the session's creation, so the session is clearly
  // older.
  clock_.Advance(seconds(1));
  ASSERT_TRUE(manager_.DestroyByUID(7).has_value());
  // A copy written back after the deletion (a slow write-back, a replay,
  // another process) is still older than the mark.
  ASSERT_TRUE(memory_.Set(copy).has_value());
  EXPECT_FALSE(manager_.Validate(before).has_value());
  EXPECT_FALSE(Stored(before).has_value());  // and it is cleared away

  clock_.Advance(seconds(1));
  // The row must be read again, because alice_ carries no revocation mark. Creating a session from
  // such an outdated row is refused, as the next test shows.
  model::User now = users_.FindByIDForAuth(7).value();
  std::string after = Create(false, &now);
  EXPECT_TRUE(manager_.Validate(after).has_value());
}

TEST_F(ManagerTest, ALoginThatReadTheMemberBeforeARevocationGetsNoSession) {
  // The login read the row (and checked the password against it) ...
  model::User as_read = users_.FindByIDForAuth(7).value();
  // ... then the password changed and every session ended ...
  clock_.Advance(milliseconds(1));
  ASSERT_TRUE(manager_.DestroyByUID(7).has_value());
  // The new session would be created 1 ms after the mark, so its creation time alone would not
  // give it away. What is out of date is the user row passed to Create, read before the mark was
  // set.
  clock_.Advance(milliseconds(1));
  // ... and only then does the login store its session.
  auto id = manager_.Create(as_read, false, "198.51.100.4", "ua");
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().Is(ErrSessionRevoked));
  EXPECT_TRUE(manager_.ListByUID(7)->empty());
}

TEST_F(ManagerTest, AMemberKeepsAtMostTheCapOfSessionsTheNewest) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kMaxSessionsPerMember + 5; ++i) {
    ids.push_back(Create(false));
    // Gives each session its own creation time, so which ones are the oldest is unambiguous.
    clock_.Advance(milliseconds(1));
  }
  EXPECT_EQ(manager_.ListByUID(7)->size(), kMaxSessionsPerMember);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Five more than the cap were created, so indexes 0 to 4 are dropped and the rest remain.
    EXPECT_EQ(Stored(ids[i]).has_value(), i >= 5) << i;
  }
}

TEST_F(ManagerTest, TheUserAgentIsKeptToItsLimitOnACharacterBoundary) {
  // Three-byte characters: the limit falls inside one.
  std::string agent;
  while (agent.size() < 15000) agent += "浏览器";
  auto id = manager_.Create(alice_, false, "198.51.100.4", agent);
  ASSERT_TRUE(id.has_value());
  const std::string kept = Stored(*id)->UserAgent;
  EXPECT_LE(kept.size(), kMaxUserAgentBytes);
  EXPECT_GE(kept.size(), kMaxUserAgentBytes - 3);
  // A length divisible by three means no character was split. Together with the prefix check
  // below, it shows the text was only cut at the end.
  EXPECT_EQ(kept.size() % 3, 0u);
  EXPECT_EQ(agent.substr(0, kept.size()), kept);
}

TEST_F(ManagerTest, AWriteBackNeverBringsBackAnEndedSession) {
  std::string id = Create(false);
  auto s = manager_.Validate(id);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(manager_.Destroy(id).has_value());
  s->Exp += 5;  // a check-in meanwhile
  // The copy in s outlived its session. Writing it gives a successful result holding false, which
  // tells "no longer there" apart from a store error.
  auto written = manager_.UpdateSession(*s);
  ASSERT_TRUE(written.has_value());
  EXPECT_FALSE(*written);
  EXPECT_FALSE(Stored(id).has_value());
}

TEST_F(ManagerTest, IdleTimeoutFollowsRememberMe) {
  // Literal durations, not idle_ and remember_, check the conversion from configured minutes:
  // 10080 minutes are 7 days of 24 hours.
  EXPECT_EQ(manager_.IdleTimeout(false), minutes(30));
  EXPECT_EQ(manager_.IdleTimeout(true), hours(24 * 7));
}

}  // namespace
}  // namespace lv::session
