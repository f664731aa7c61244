// Authentication and role guards.
//
// Required / Optional / AdminAuth read the "qrn_sid" cookie and validate it
// through the session manager (which refreshes the user from the database),
// then put the session's values into the request context. Every
// authenticated request (outside the back office) doubles as the day's
// automatic check-in when a check-in service is installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "http/context.h"
#include "session/manager.h"

namespace lv::middleware {

// The daily check-in, as the authentication guard needs it.
class DailyCheckIn {
 public:
  struct Outcome {
    bool checked_in = false;  // this call made today's check-in
    std::int64_t exp = 0;     // the user's experience after the call
    bool leveled_up = false;
    std::optional<std::int64_t> energy;  // the balance in tenths, when read
  };
  virtual ~DailyCheckIn() = default;
  [[nodiscard]] virtual Result<Outcome> CheckIn(std::uint64_t uid) = 0;
};

// Sets uid, email, username, avatar, role, status, exp and sid.
void InjectSessionContext(http::Context& c, const session::Session& s);

class AuthMiddleware {
 public:
  AuthMiddleware(const config::Config& cfg, session::Manager& sessions,
                 const config::SiteSettings& settings)
      : cfg_(cfg), sessions_(sessions), settings_(settings) {}

  // The levels feature installs its check-in here: this guard is core and
  // cannot name a feature. Absent: no automatic check-in.
  void SetDailyCheckIn(DailyCheckIn* checkin) { checkin_ = checkin; }

  // Refuses without a valid session: 401 JSON under /api/, else the login page.
  http::Handler Required();
  // Uses a valid session when present; never refuses.
  http::Handler Optional();
  // Back-office pages: without a valid session, redirect to "/".
  http::Handler AdminAuth();
  // Refuses POST/PUT/DELETE/... of banned members with 403.
  static http::Handler BannedWriteGuard();
  // Back-office pages: a banned member, staff or not, is sent to "/".
  static http::Handler BannedStaffGuard();

 private:
  // What to do with the session cookie of a request without a session:
  // nothing (there was none), forget it (its session is gone), or keep it
  // (the store cannot vouch for it right now, e.g. while Redis is away).
  enum class CookieFate { kNone, kForget, kKeep };
  std::optional<session::Session> ValidateCookie(http::Context& c, CookieFate* fate);
  void AbortUnauthorized(http::Context& c, CookieFate fate);
  void TryAutoCheckIn(http::Context& c, session::Session& s);

  const config::Config& cfg_;
  session::Manager& sessions_;
  const config::SiteSettings& settings_;
  DailyCheckIn* checkin_ = nullptr;
};

// JSON routes: 403 "权限不足" unless the member's role reaches `min_role`.
http::Handler RequireMinRole(std::string min_role);
// Pages: redirect to "/" unless the member's role reaches `min_role`.
http::Handler RequirePageRole(std::string min_role);

}  // namespace lv::middleware
