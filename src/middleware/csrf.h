// Cross-site request forgery protection by double submit: the "qrn_csrf"
// cookie (readable by the page's scripts, SameSite=Strict) must be echoed in
// the X-CSRF-Token header or the csrf_token form field of every request that
// changes state. Tokens are never logged.
#pragma once

#include <string>

#include "base/error.h"
#include "config/config.h"
#include "http/context.h"

namespace lv::middleware {

inline constexpr char kCSRFCookieName[] = "qrn_csrf";
inline constexpr char kCSRFHeaderName[] = "X-CSRF-Token";

// 32 random bytes as 64 lowercase hex digits.
[[nodiscard]] Result<std::string> GenerateCSRFToken();

// Reuses the browser's token or issues a new cookie; puts the token under
// csrf_token and returns it ("" when the random source failed).
std::string SetCSRFToken(http::Context& c, const config::Config& cfg);

// Page groups: SetCSRFToken, then continue.
http::Handler SetCSRFTokenGuard(const config::Config& cfg);

// The check, for every method but GET, HEAD and OPTIONS.
http::Handler CSRF();

}  // namespace lv::middleware
