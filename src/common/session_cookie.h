// Setting and clearing the session cookie.
#pragma once

#include <string>

#include "http/context.h"

namespace lv::config {
struct Config;
class SiteSettings;
}  // namespace lv::config

namespace lv::common {

inline constexpr char kSessionCookieName[] = "qrn_sid";

// Sets kSessionCookieName = `sid`: Path=/, host-only, Max-Age of
// session.remember_timeout (remember_me) or session.idle_timeout minutes,
// HttpOnly, SameSite=Lax, Secure when the "site.cookie_secure" setting (by
// default server.cookie_secure of `cfg`) is on. Logs the choice with the sid
// redacted. A lifetime of 0 minutes gives a browser-session cookie.
void SetSessionCookie(http::Context& ctx, const std::string& sid, bool remember_me,
                      const config::Config& cfg, const config::SiteSettings& settings);

// Deletes the session cookie (empty value, Max-Age=0, Path=/, HttpOnly,
// Secure as above, no SameSite).
void ClearSessionCookie(http::Context& ctx, const config::Config& cfg,
                        const config::SiteSettings& settings);

}  // namespace lv::common
