#include "session/manager.h"

#include <algorithm>

#include "base/log.h"
#include "session/user_lookup.h"

namespace lv::session {

const Error ErrSessionRevoked("登录状态已失效，请重新登录");

namespace {

// At most `max` bytes of `text`, cut before a partial UTF-8 sequence.
std::string Utf8Prefix(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool RevokedFor(const Session& s, const model::User& user) {
  return user.credentials_changed_at && s.CreatedAt < *user.credentials_changed_at;
}

}  // namespace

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
      .UserAgent = Utf8Prefix(user_agent, kMaxUserAgentBytes),
      .Remark = "",
      .CreatedAt = now,
      .LastAccess = now,
  };
  if (auto ok = store_.Set(s); !ok) return Fail(ok.error());
  // A password change, ban or forced sign-out that committed after `user`
  // was read must not spare this session: either it sees the session (it
  // was stored before the change ended the member's sessions) or this
  // check sees the change.
  auto now_user = users_.FindByIDForAuth(s.UserID);
  if (!now_user || now_user->credentials_changed_at != user.credentials_changed_at ||
      RevokedFor(s, *now_user)) {
    (void)store_.Delete(s.ID);
    if (!now_user && !now_user.error().Is(ErrUserNotFound)) return Fail(now_user.error());
    return Fail(ErrSessionRevoked);
  }
  log::Printf("[SessionManager] Created sid={} uid={} rememberMe={} ip={}", log::Redacted(s.ID),
              s.UserID, remember_me, ip);
  EnforceSessionCap(s.UserID);
  return s.ID;
}

void Manager::EnforceSessionCap(std::uint64_t uid) {
  auto sessions = store_.ListByUID(uid);
  if (!sessions || sessions->size() <= kMaxSessionsPerMember) return;
  std::sort(sessions->begin(), sessions->end(),
            [](const Session& a, const Session& b) { return a.CreatedAt < b.CreatedAt; });
  const std::size_t excess = sessions->size() - kMaxSessionsPerMember;
  for (std::size_t i = 0; i < excess; ++i) {
    if (auto ok = store_.Delete((*sessions)[i].ID); !ok) {
      log::Printf("[SessionManager] 结束多余会话失败 uid={}: {}", uid, ok.error().message());
      return;
    }
  }
  log::Printf("[SessionManager] 会话数超过上限，结束最早的 {} 个 uid={}", excess, uid);
}

Result<void> Manager::DestroyByUID(std::uint64_t uid) {
  // The mark first: a copy of a session written back after the deletion
  // below is still older than the mark.
  auto marked = users_.RevokeSessionsBefore(uid, clock_.Now());
  auto deleted = store_.DeleteByUID(uid);
  if (!marked) return Fail("记录会话失效时间失败", marked.error());
  return deleted;
}

std::optional<Session> Manager::Validate(const std::string& id, bool* unknown) {
  auto report_unknown = [unknown](bool value) {
    if (unknown != nullptr) *unknown = value;
  };
  report_unknown(false);
  if (id.empty()) return std::nullopt;
  auto found = store_.Get(id);
  if (!found) {
    report_unknown(true);
    return std::nullopt;
  }
  if (!found->has_value()) {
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
  if (RevokedFor(s, *user)) {
    (void)store_.Delete(id);
    return std::nullopt;
  }
  s.Avatar = user->avatar;
  s.Username = user->username;
  s.Role = user->role;
  s.Status = user->status;
  s.Exp = user->exp;
  s.Touch(clock_.Now());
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
