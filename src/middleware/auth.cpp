/*
 * Builds the request handlers that tie a session cookie to a member and refuse those who may not
 * pass. The session guards validate the cookie and copy the session into the context; the role and
 * ban guards take role and status from that context, so they must run after a session guard. A
 * guard refuses by answering and aborting, and lets a request through by returning. The session
 * guards' handlers hold this, so the AuthMiddleware must outlive them.
 */
#include "middleware/auth.h"

#include "base/log.h"
#include "common/context_keys.h"
#include "common/page_data.h"
#include "common/session_cookie.h"
#include "http/answer.h"
#include "model/roles.h"

namespace lv::middleware {

void InjectSessionContext(http::Context& c, const session::Session& s) {
  c.Set(common::kUID, s.UserID);
  c.Set(common::kEmail, s.Email);
  c.Set(common::kUsername, s.Username);
  c.Set(common::kAvatar, s.Avatar);
  c.Set(common::kRole, s.Role);
  c.Set(common::kStatus, s.Status);
  c.Set(common::kExp, s.Exp);
  c.Set(common::kSID, s.ID);
}

std::optional<session::Session> AuthMiddleware::ValidateCookie(http::Context& c, CookieFate* fate) {
  *fate = CookieFate::kNone;
  auto sid = c.CookieValue(common::kSessionCookieName);
  if (!sid || sid->empty()) return std::nullopt;
  bool unknown = false;
  auto s = sessions_.Validate(*sid, &unknown);
  // The unknown flag separates a store that cannot answer from a session that is gone; an absent
  // or empty cookie has already returned above with kNone.
  if (!s) *fate = unknown ? CookieFate::kKeep : CookieFate::kForget;
  return s;
}

void AuthMiddleware::AbortUnauthorized(http::Context& c, CookieFate fate) {
  // kNone is cleared too, which also drops a cookie sent with an empty value.
  if (fate != CookieFate::kKeep) common::ClearSessionCookie(c, cfg_, settings_);
  const std::string& path = c.request().path;
  if (path.size() > 4 && path.starts_with("/api/")) {
    http::AbortWithError(c, 401, "登录已过期，请重新登录");
    return;
  }
  common::RedirectToLogin(c);
}

void AuthMiddleware::TryAutoCheckIn(http::Context& c, session::Session& s) {
  if (checkin_ == nullptr || s.Status == "banned") return;
  auto outcome = checkin_->CheckIn(s.UserID);
  // A failed check-in does not fail the request; the context keeps the session's own values.
  if (!outcome) return;
  if (outcome->energy) c.Set(common::kEnergy, *outcome->energy);
  if (outcome->checked_in) c.Set(common::kCheckedInNow, true);
  // Experience can only rise here: with 120 in the session, 125 is stored, while 120 or less
  // changes nothing.
  if (outcome->exp <= s.Exp) return;
  s.Exp = outcome->exp;
  (void)sessions_.UpdateSession(s);  // the session keeps the figure it had
  // Replaces the older figure that InjectSessionContext put there, which is why that call comes
  // first.
  c.Set(common::kExp, s.Exp);
}

http::Handler AuthMiddleware::Required() {
  return [this](http::Context& c) {
    CookieFate fate;
    auto s = ValidateCookie(c, &fate);
    if (!s) {
      AbortUnauthorized(c, fate);
      return;
    }
    InjectSessionContext(c, *s);
    TryAutoCheckIn(c, *s);
  };
}

http::Handler AuthMiddleware::Optional() {
  return [this](http::Context& c) {
    CookieFate fate;
    auto s = ValidateCookie(c, &fate);
    if (s) {
      InjectSessionContext(c, *s);
      TryAutoCheckIn(c, *s);
    } else if (fate == CookieFate::kForget) {
      // Unlike in Required, a request that sent no cookie gets no clearing here.
      common::ClearSessionCookie(c, cfg_, settings_);
    }
  };
}

http::Handler AuthMiddleware::AdminAuth() {
  return [this](http::Context& c) {
    CookieFate fate;
    auto s = ValidateCookie(c, &fate);
    const std::string& path = c.request().path;
    if (s) {
      log::Printf("[AdminAuth] OK uid={} role={} path={}", s->UserID, s->Role, log::Quote(path));
      InjectSessionContext(c, *s);
      return;
    }
    if (fate == CookieFate::kForget) {
      log::Printf("[AdminAuth] session invalid path={} → 302", log::Quote(path));
    }
    if (fate != CookieFate::kKeep) common::ClearSessionCookie(c, cfg_, settings_);
    c.Redirect(302, "/");
    c.Abort();
  };
}

http::Handler AuthMiddleware::BannedWriteGuard() {
  return [](http::Context& c) {
    const std::string& m = c.request().method;
    if (m == "GET" || m == "HEAD" || m == "OPTIONS") return;
    // A request with no status in its context, such as an anonymous one, passes.
    if (c.GetAs<std::string>(common::kStatus) == "banned") {
      http::AbortWithError(c, 403, "账号已被封禁，无法执行此操作");
    }
  };
}

http::Handler AuthMiddleware::BannedStaffGuard() {
  return [](http::Context& c) {
    if (c.GetAs<std::string>(common::kStatus) != "banned") return;
    c.Redirect(302, "/");
    c.Abort();
  };
}

http::Handler RequireMinRole(std::string min_role) {
  return [min_role = std::move(min_role)](http::Context& c) {
    auto role = c.GetAs<std::string>(common::kRole);
    // A missing role is refused just like one that is too low.
    if (role && model::HasMinRole(*role, min_role)) return;
    http::AbortWithError(c, 403, "权限不足");
  };
}

http::Handler RequirePageRole(std::string min_role) {
  return [min_role = std::move(min_role)](http::Context& c) {
    auto role = c.GetAs<std::string>(common::kRole);
    if (role && model::HasMinRole(*role, min_role)) return;
    log::Printf("[RequirePageRole] DENY: role={} need={} path={} → 302",
                role ? *role : std::string("<nil>"), min_role, log::Quote(c.request().path));
    c.Redirect(302, "/");
    c.Abort();
  };
}

}  // namespace lv::middleware
