// Shared fixtures of the session tests: an in-memory user
// lookup, fixed lifetimes, session builders and field-by-field comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "model/user.h"
#include "session/session.h"
#include "session/user_lookup.h"
#include "support/log_capture.h"

namespace lv::session::fixtures {

using ::lv::testing::LogCapture;

// The user lookup of validation over a map. A user that is absent gives
// session::ErrUserNotFound; FailWith makes every lookup fail with `err`, as
// a broken database would.
class FakeUsers final : public session::UserAuthFinder {
 public:
  // Replaces the whole row, including credentials_changed_at, so putting a freshly built user also
  // removes an earlier revocation mark.
  void Put(const model::User& u) {
    std::lock_guard lock(mu_);
    users_[static_cast<std::uint64_t>(u.id)] = u;
  }
  void Remove(std::uint64_t id) {
    std::lock_guard lock(mu_);
    users_.erase(id);
  }
  void FailWith(std::optional<Error> err) {
    std::lock_guard lock(mu_);
    failure_ = std::move(err);
  }
  Result<model::User> FindByIDForAuth(std::uint64_t id) override {
    std::lock_guard lock(mu_);
    // The failure is checked before the map, so it hides present and absent users alike.
    if (failure_) return Fail(*failure_);
    auto it = users_.find(id);
    if (it == users_.end()) return Fail(session::ErrUserNotFound);
    // Returns a copy. A caller holding it does not see a later revocation, which the stale-login
    // test relies on.
    return it->second;
  }
  Result<void> RevokeSessionsBefore(std::uint64_t id, TimePoint at) override {
    std::lock_guard lock(mu_);
    if (failure_) return Fail(*failure_);
    auto it = users_.find(id);
    // Revoking for an absent user succeeds and does nothing.
    if (it == users_.end()) return {};
    auto& mark = it->second.credentials_changed_at;
    // The mark only moves forward: with a mark at second 10, a call for second 5 leaves it at 10,
    // so no session already revoked becomes valid again.
    if (!mark || *mark < at) mark = at;
    return {};
  }

 private:
  std::mutex mu_;
  std::map<std::uint64_t, model::User> users_;  // guarded by mu_
  std::optional<Error> failure_;                // guarded by mu_
};

// Lifetimes in minutes, as the configuration gives them.
struct FixedLifetimes final : config::SessionLifetimes {
  FixedLifetimes(int idle, int remember) : idle_minutes(idle), remember_minutes(remember) {}
  int GetIdleTimeout() const override { return idle_minutes; }
  int GetRememberTimeout() const override { return remember_minutes; }
  int idle_minutes;
  int remember_minutes;
};

inline constexpr int kIdleMinutes = 30;
inline constexpr int kRememberMinutes = 7 * 24 * 60;

// The values are positional, the idle limit first and the remember-me limit second.
inline SessionTimeouts DefaultTimeouts() {
  return {std::chrono::minutes(kIdleMinutes), std::chrono::minutes(kRememberMinutes)};
}

inline model::User MakeUser(std::int64_t id, std::string username = "alice") {
  model::User u;
  u.id = id;
  u.email = username + "@example.com";
  u.username = username;
  u.avatar = "/uploads/avatars/" + username + ".webp";
  u.role = "user";
  u.status = "active";
  u.exp = 10;
  return u;
}

// A fresh session of `uid` last used at `at`.
inline Session MakeSession(
    std::uint64_t uid, TimePoint at, bool remember_me = false, std::string ip = "203.0.113.7",
    std::string user_agent = "Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0") {
  // Each call draws a new id, so sessions built for the same user are distinct. If that fails, the
  // test is marked failed and the session has an empty ID.
  auto id = NewID();
  EXPECT_TRUE(id.has_value());
  Session s;
  s.ID = id.value_or("");
  s.UserID = uid;
  s.Email = "u" + std::to_string(uid) + "@example.com";
  s.Username = "u" + std::to_string(uid);
  s.Role = "user";
  s.Status = "active";
  s.RememberMe = remember_me;
  s.IP = std::move(ip);
  s.UserAgent = std::move(user_agent);
  s.CreatedAt = at;
  s.LastAccess = at;
  return s;
}

// EXPECT rather than ASSERT reports every differing field in one run. A field added to Session
// must be added here by hand, or a difference in it goes unnoticed.
inline void ExpectSameSession(const Session& a, const Session& b) {
  EXPECT_EQ(a.ID, b.ID);
  EXPECT_EQ(a.UserID, b.UserID);
  EXPECT_EQ(a.Email, b.Email);
  EXPECT_EQ(a.Username, b.Username);
  EXPECT_EQ(a.Avatar, b.Avatar);
  EXPECT_EQ(a.Role, b.Role);
  EXPECT_EQ(a.Status, b.Status);
  EXPECT_EQ(a.Exp, b.Exp);
  EXPECT_EQ(a.RememberMe, b.RememberMe);
  EXPECT_EQ(a.IP, b.IP);
  EXPECT_EQ(a.UserAgent, b.UserAgent);
  EXPECT_EQ(a.Remark, b.Remark);
  EXPECT_EQ(a.CreatedAt, b.CreatedAt);
  EXPECT_EQ(a.LastAccess, b.LastAccess);
}

}  // namespace lv::session::fixtures
