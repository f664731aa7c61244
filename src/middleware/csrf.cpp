/*
 * Issues a random token in a cookie and refuses state-changing requests that fail to send the same
 * value back. Page routes run the issuing half, which also leaves the token in the request
 * context. The checking half compares cookie with header or form field, so the server stores no
 * tokens.
 */
#include "middleware/csrf.h"

#include "base/log.h"
#include "base/random.h"
#include "common/context_keys.h"
#include "http/answer.h"
#include "http/form.h"

namespace lv::middleware {

Result<std::string> GenerateCSRFToken() { return RandomHex(32); }

std::string SetCSRFToken(http::Context& c, const config::Config& cfg) {
  // An existing token is kept, so forms already open in other tabs stay valid; its cookie's
  // lifetime is not renewed.
  if (auto existing = c.CookieValue(kCSRFCookieName); existing && !existing->empty()) {
    c.Set(common::kCSRFToken, *existing);
    return *existing;
  }
  auto token = GenerateCSRFToken();
  if (!token) {
    // No cookie is set here, so the next page view tries again.
    c.Set(common::kCSRFToken, std::string());
    return "";
  }
  // Minutes to seconds, widened before multiplying: 43200 becomes 2592000. The clamp below keeps
  // the int cast in range.
  long long max_age = static_cast<long long>(cfg.session.remember_timeout) * 60;
  c.SetCookie(http::Cookie{
      .name = kCSRFCookieName,
      .value = *token,
      .path = "/",
      .max_age = static_cast<int>(std::clamp<long long>(max_age, 0, INT32_MAX)),
      .http_only = false,  // the page's scripts copy it into the header
      .secure = cfg.server.mode != "debug",
      .same_site = http::SameSite::kStrict,
  });
  c.Set(common::kCSRFToken, *token);
  return *token;
}

http::Handler SetCSRFTokenGuard(const config::Config& cfg) {
  return [&cfg](http::Context& c) { SetCSRFToken(c, cfg); };
}

http::Handler CSRF() {
  return [](http::Context& c) {
    const std::string& m = c.request().method;
    if (m == "GET" || m == "HEAD" || m == "OPTIONS") return;
    auto cookie = c.CookieValue(kCSRFCookieName);
    if (!cookie || cookie->empty()) {
      http::AbortWithError(c, 403, "CSRF 验证失败");
      return;
    }
    std::string submitted(c.request().Header(kCSRFHeaderName));
    // A form field comes with the body; it is checked once that is in.
    if (submitted.empty() && c.request().body_pending) return;
    if (submitted.empty()) {
      // An unparsable form leaves the token empty and ends in the 403 below.
      if (auto form = http::ParseForm(c.request()))
        submitted = form->Value("csrf_token").value_or("");
    }
    if (submitted.empty()) {
      http::AbortWithError(c, 403, "CSRF 验证失败：缺少令牌");
      return;
    }
    if (!ConstantTimeEquals(*cookie, submitted)) {
      // Only lengths are logged; header_len also covers a form token.
      log::Printf("[CSRF] MISMATCH | path={} | cookie_len={} | header_len={}",
                  log::Quote(c.request().path), cookie->size(), submitted.size());
      http::AbortWithError(c, 403, "CSRF 验证失败");
      return;
    }
    c.Set(common::kCSRFToken, *cookie);
  };
}

}  // namespace lv::middleware
