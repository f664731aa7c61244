// Registration, login, restore and logout as a JSON API under
// "/api/auth/", and the login and registration pages with their plain form
// posts for browsers that run no script.
//
// Every API answer is the JSON envelope {"success", "message"|"data"|...}.
// Client addresses come from Context::ClientIP() (trusted proxies already
// resolved by the server), never from headers a client can forge.
#pragma once

#include <string>

#include "base/error.h"
#include "http/context.h"

namespace lv::config {
struct Config;
class SiteSettings;
}  // namespace lv::config
namespace lv::middleware {
class RateLimiter;
}
namespace lv::accounts {
class AuthService;
struct AuthOutcome;
}  // namespace lv::accounts
namespace lv::session {
class Manager;
}

namespace lv::accounts {

class AuthController {
 public:
  // Every reference must outlive the controller. `templates_dir` holds the
  // theme directories (the guidelines file is
  // <templates_dir>/<theme>/guidelines.html).
  AuthController(AuthService& auth, session::Manager& sessions, middleware::RateLimiter& limiter,
                 const config::Config& cfg, const config::SiteSettings& settings,
                 std::string templates_dir = "templates");

  // GET pages: a signed-in caller is sent to "/" (302).
  void LoginPage(http::Context& ctx);
  void RegisterPage(http::Context& ctx);

  // POST /auth/login and /auth/register: the pages' forms posted without
  // script (application/x-www-form-urlencoded, the CSRF token as the field
  // "csrf_token"). The same rules, limits and sessions as the API; success
  // answers 303 to the form's "redirect" field when it is a path on this
  // site, else to "/"; a refusal renders the page again with its status and
  // the Chinese message (FormError), keeping the address typed. A login of
  // an account being deleted shows the restore choice (ConfirmRestore); the
  // form posted again with "restore" = "true" restores it and signs in.
  void LoginForm(http::Context& ctx);
  void RegisterForm(http::Context& ctx);

  // POST /api/auth/...
  void CheckEmail(http::Context& ctx);
  void Register(http::Context& ctx);
  void Login(http::Context& ctx);
  void ConfirmRestore(http::Context& ctx);
  void Logout(http::Context& ctx);
  void RefreshToken(http::Context& ctx);

 private:
  // What the login and registration pages show again after a refused post.
  struct FormState {
    std::string redirect;  // a path on this site, or empty
    std::string email;
    std::string error;
    bool confirm_restore = false;
  };
  void RenderLogin(http::Context& ctx, int status, const FormState& form);
  void RenderRegister(http::Context& ctx, int status, const FormState& form);

  // Counts one attempt for the address and the account; the 429 message
  // when either is blocked, else empty.
  std::string LoginAttemptBlocked(const std::string& email, const std::string& ip);
  // LoginAttemptBlocked answered as JSON: 429 and false when blocked.
  // After a password check: a success forgets the account's failures and
  // costs the address nothing; a busy refusal is taken back from both.
  void SettleLoginAttempt(const std::string& email, const std::string& ip,
                          const Result<AuthOutcome>& out);
  bool AllowLoginAttempt(http::Context& ctx, const std::string& email, const std::string& ip);
  // The guidelines text with the site's name and contact address filled in;
  // nullopt-like false when the theme file cannot be read.
  bool LoadGuidelines(std::string* out) const;

  AuthService& auth_;
  session::Manager& sessions_;
  middleware::RateLimiter& limiter_;
  const config::Config& cfg_;
  const config::SiteSettings& settings_;
  const std::string templates_dir_;
};

}  // namespace lv::accounts
