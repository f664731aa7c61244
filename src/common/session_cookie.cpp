#include "common/session_cookie.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/log.h"
#include "config/config.h"
#include "config/site_settings.h"

namespace lv::common {
namespace {

// The setting wins; without it the configured default applies. Reads the
// default from `cfg` rather than App() so callers control it.
bool CookieSecure(const config::Config& cfg, const config::SiteSettings& settings) {
  return settings.GetBool("site.cookie_secure", cfg.server.cookie_secure);
}

// Minutes to seconds without overflowing the cookie's int.
int MinutesToSeconds(int minutes) {
  std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
  return static_cast<int>(std::clamp<std::int64_t>(seconds, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

void SetSessionCookie(http::Context& ctx, const std::string& sid, bool remember_me,
                      const config::Config& cfg, const config::SiteSettings& settings) {
  bool secure = CookieSecure(cfg, settings);
  int max_age =
      MinutesToSeconds(remember_me ? cfg.session.remember_timeout : cfg.session.idle_timeout);
  log::Printf("[SetSessionCookie] sid={} rememberMe={} maxAge={}s secure={}", log::Redacted(sid),
              remember_me, max_age, secure);
  ctx.SetCookie(http::Cookie{
      .name = kSessionCookieName,
      .value = sid,
      .path = "/",
      .max_age = max_age,
      .http_only = true,
      .secure = secure,
      .same_site = http::SameSite::kLax,
  });
}

void ClearSessionCookie(http::Context& ctx, const config::Config& cfg,
                        const config::SiteSettings& settings) {
  ctx.SetCookie(http::Cookie{
      .name = kSessionCookieName,
      .value = "",
      .path = "/",
      .max_age = -1,  // Max-Age=0: the browser drops it now
      .http_only = true,
      .secure = CookieSecure(cfg, settings),
  });
}

}  // namespace lv::common
