/*
 * Issues login sessions and turns a session id back into a current session. Create copies the
 * user's fields into a new Session and saves it with Set; Validate reads that copy, replaces the
 * user fields with freshly looked-up ones, moves the access time and writes it back. Validate and
 * UpdateRemark write with Update rather than Set, so a session deleted between their read and
 * write is not recreated.
 */
#include "session/manager.h"

#include "base/log.h"
#include "session/user_lookup.h"

namespace lv::session {

SessionTimeouts TimeoutsFrom(const config::SessionLifetimes& l) {
  return SessionTimeouts{std::chrono::minutes(l.GetIdleTimeout()),
                         std::chrono::minutes(l.GetRememberTimeout())};
}

Manager::Manager(Store& store, UserAuthFinder& users, const config::SessionLifetimes& lifetimes,
                 const Clock& clock)
    : store_(store), users_(users), lifetimes_(lifetimes), clock_(clock) {}

// Asks lifetimes_ on each call, while TimeoutsFrom copies both values once into a SessionTimeouts.
std::chrono::nanoseconds Manager::IdleTimeout(bool remember_me) const {
  return remember_me ? std::chrono::minutes(lifetimes_.GetRememberTimeout())
                     : std::chrono::minutes(lifetimes_.GetIdleTimeout());
}

Result<std::string> Manager::Create(const model::User& user, bool remember_me,
                                    const std::string& ip, const std::string& user_agent) {
  auto id = NewID();
  if (!id) return Fail(id.error());
  // One clock reading serves both timestamps, so a new session starts with CreatedAt equal to
  // LastAccess.
  TimePoint now = clock_.Now();
  Session s{
      .ID = *id,
      .UserID = static_cast<std::uint64_t>(user.id),
      .Email = user.email,
      .Username = user.username,
      .Avatar = user.avatar,
      .Role = user.role,
      .Status = user.status,
      .Exp = user.exp,
      .RememberMe = remember_me,
      .IP = ip,
      .UserAgent = user_agent,
      .Remark = "",
      .CreatedAt = now,
      .LastAccess = now,
  };
  if (auto ok = store_.Set(s); !ok) return Fail(ok.error());
  log::Printf("[SessionManager] Created sid={} uid={} rememberMe={} ip={}", log::Redacted(s.ID),
              s.UserID, remember_me, ip);
  return s.ID;
}

std::optional<Session> Manager::Validate(const std::string& id, bool* unknown) {
  auto report_unknown = [unknown](bool value) {
    if (unknown != nullptr) *unknown = value;
  };
  // Cleared first, so an exit that doesn't set it, such as an empty id, reports a definite "no
  // session".
  report_unknown(false);
  if (id.empty()) return std::nullopt;
  auto found = store_.Get(id);
  if (!found) {
    report_unknown(true);
    return std::nullopt;
  }
  if (!found->has_value()) {
    // A miss is conclusive only from a complete store. With FallbackStore in memory mode
    // Complete() is false, so a session still held in Redis is reported as unknown, not as ended.
    report_unknown(!store_.Complete());
    return std::nullopt;
  }
  Session s = std::move(**found);

  auto user = users_.FindByIDForAuth(s.UserID);
  if (!user) {
    log::Printf("[SessionManager] Validate: user not found uid={} err={}", s.UserID,
                user.error().message());
    // Only a user that is truly gone ends the session: a database outage
    // must not log out everyone who makes a request during it.
    if (user.error().Is(ErrUserNotFound)) {
      (void)store_.Delete(id);
    } else {
      report_unknown(true);
    }
    return std::nullopt;
  }
  s.Avatar = user->avatar;
  s.Username = user->username;
  s.Role = user->role;
  s.Status = user->status;
  s.Exp = user->exp;
  s.Touch(clock_.Now());
  // The two failures differ: a store error costs only this write and the session is still
  // returned, while false means the session is gone and the request becomes anonymous.
  auto touched = store_.Update(s);
  if (!touched) {
    log::Printf("[SessionManager] Validate: touch failed sid={} err={}", log::Redacted(id),
                touched.error().message());
  } else if (!*touched) {
    return std::nullopt;  // logged out while this request read it
  }
  return s;
}

Result<void> Manager::UpdateRemark(const std::string& id, std::uint64_t uid,
                                   const std::string& remark) {
  auto found = store_.Get(id);
  if (!found) return Fail(found.error());
  if (!found->has_value() || (**found).UserID != uid) return {};
  Session s = std::move(**found);
  s.Remark = remark;
  auto updated = store_.Update(s);
  if (!updated) return Fail(updated.error());
  return {};
}

}  // namespace lv::session
