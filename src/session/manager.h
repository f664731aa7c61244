// The session manager: the single entry point for logins. It creates
// sessions, validates the cookie's id on every guarded request (refreshing
// name, avatar, role, status and experience from the database, and sliding
// the expiry), lists and ends a user's sessions and reports store health.
//
// Holds no lock of its own; the store is safe for concurrent use. Two
// validations of one session each write their copy back; the later wins,
// which is harmless.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/config.h"
#include "model/user.h"
#include "session/store.h"
#include "session/user_lookup.h"

namespace lv::session {

class Manager {
 public:
  Manager(Store& store, UserAuthFinder& users, const config::SessionLifetimes& lifetimes,
          const Clock& clock = SystemClock::Instance());

  // A new session for `user`; its id, or the random source's or store's error.
  [[nodiscard]] Result<std::string> Create(const model::User& user, bool remember_me,
                                           const std::string& ip, const std::string& user_agent);

  // The live session for `id`, refreshed, or nullopt: the request is then
  // anonymous. Never fails. A session whose user is gone is deleted; when
  // the database cannot be asked, the session is kept for the next request.
  // `unknown`, when given, is set when no session came back although it may
  // still exist: the store failed, answers from a partial copy while Redis
  // is away, or the user could not be read. Such a request is anonymous but
  // its cookie should stay.
  std::optional<Session> Validate(const std::string& id, bool* unknown = nullptr);

  [[nodiscard]] Result<void> Destroy(const std::string& id) { return store_.Delete(id); }
  [[nodiscard]] Result<void> DestroyByUID(std::uint64_t uid) { return store_.DeleteByUID(uid); }
  [[nodiscard]] Result<void> DestroyOtherByUID(std::uint64_t uid, const std::string& current) {
    return store_.DeleteByUIDExclude(uid, current);
  }
  [[nodiscard]] Result<std::vector<Session>> ListByUID(std::uint64_t uid) {
    return store_.ListByUID(uid);
  }
  // Sets the remark of one of `uid`'s sessions; another user's or a
  // missing session is left alone without error.
  [[nodiscard]] Result<void> UpdateRemark(const std::string& id, std::uint64_t uid,
                                          const std::string& remark);
  [[nodiscard]] Result<void> UpdateSession(const Session& s) { return store_.Set(s); }

  std::chrono::nanoseconds IdleTimeout(bool remember_me) const;
  StoreMetrics GetStoreMetrics() const { return store_.Metrics(); }

 private:
  Store& store_;
  UserAuthFinder& users_;
  const config::SessionLifetimes& lifetimes_;
  const Clock& clock_;
};

// The timeouts of the configuration, in the stores' form.
SessionTimeouts TimeoutsFrom(const config::SessionLifetimes& lifetimes);

}  // namespace lv::session
