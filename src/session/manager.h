// The session manager: the single entry point for logins. It creates
// sessions, validates the cookie's id on every guarded request (refreshing
// name, avatar, role, status and experience from the database, and sliding
// the expiry), lists and ends a user's sessions and reports store health.
//
// Holds no lock of its own; the store is safe for concurrent use. Two
// validations of one session each write their copy back; the later wins,
// which is harmless.
//
// Every write-back of an existing session (the slide on validation, a
// remark, the experience a check-in added) goes through Store::Update, which
// writes only a session that still exists: a logout, a forced sign-out or
// a deletion that lands between the read and the write stays in force.
// Store::Set is for new sessions only.
//
// Ending all of a member's sessions (DestroyByUID) also records the time on
// the member's row, and a session created before it never validates again,
// whenever and by whomever it was written back; a login that read the
// member's credentials before such a change does not survive it either.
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

// The member's sessions were ended after the login read their credentials.
extern const Error ErrSessionRevoked;

inline constexpr std::size_t kMaxSessionsPerMember = 50;
inline constexpr std::size_t kMaxUserAgentBytes = 512;

class Manager {
 public:
  Manager(Store& store, UserAuthFinder& users, const config::SessionLifetimes& lifetimes,
          const Clock& clock = SystemClock::Instance());

  // A new session for `user`, read with its credentials just before; its
  // id, or the random source's or store's error, or ErrSessionRevoked when
  // the member's sessions were ended since `user` was read. The user agent
  // is kept to kMaxUserAgentBytes; beyond kMaxSessionsPerMember the
  // member's oldest sessions end.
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
  // Ends every session of the member, including any written back later.
  [[nodiscard]] Result<void> DestroyByUID(std::uint64_t uid);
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
  // Writes `s` back if it still exists; false when it has ended meanwhile.
  [[nodiscard]] Result<bool> UpdateSession(const Session& s) { return store_.Update(s); }

  std::chrono::nanoseconds IdleTimeout(bool remember_me) const;
  StoreMetrics GetStoreMetrics() const { return store_.Metrics(); }

 private:
  // Ends the member's oldest sessions beyond kMaxSessionsPerMember.
  void EnforceSessionCap(std::uint64_t uid);

  Store& store_;
  UserAuthFinder& users_;
  const config::SessionLifetimes& lifetimes_;
  const Clock& clock_;
};

// The timeouts of the configuration, in the stores' form.
SessionTimeouts TimeoutsFrom(const config::SessionLifetimes& lifetimes);

}  // namespace lv::session
