/*
 * Turns HTTP requests for registration, login, account restore, logout and session refresh into
 * calls on the account service and session manager, and their results into JSON or HTML. The JSON
 * and form handlers for registration and login share schemas, limiter keys and refusal tables, so
 * both ways in follow the same rules. Each binds the input, lower-cases the address, asks the
 * limiter, calls the service and then sets the session cookie. The limiter must come before the
 * service, which does the password work, and login attempts must be settled afterwards. Form
 * handlers show a refusal by rendering the page again and end a success with a redirect.
 */
#include "features/accounts/auth_controller.h"

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/cpu_gate.h"
#include "base/log.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/session_cookie.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/auth_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "http/form.h"
#include "middleware/rate_limiter.h"
#include "model/user.h"
#include "session/manager.h"

namespace lv::accounts {
namespace {

using nlohmann::json;

// Request bodies, bound by the schemas below.
struct RegisterRequest {
  std::string email;
  std::string password;
  // The schema demands that it equal password; it is still handed to the service along with the
  // password.
  std::string confirm_password;
  // Goes to both the service and SetSessionCookie, so the session and its cookie are made from the
  // same choice.
  bool remember_me = false;
};

// Serves login and confirm-restore alike, since a restore checks the credentials again.
struct LoginRequest {
  std::string email;
  std::string password;
  bool remember_me = false;
};

struct CheckEmailRequest {
  std::string email;
};

constexpr char kAuthCSS[] = "/static/css/auth.css";
constexpr char kBadInput[] = "请检查输入";
// One text for several causes, so the answer does not tell them apart; see LoginRefusal.
constexpr char kWrongCredentials[] = "邮箱或密码错误";
constexpr char kLoginFailed[] = "登录失败，请稍后重试";
constexpr char kRestoreFailed[] = "操作失败，请稍后重试";
constexpr char kRegisterFailed[] = "注册失败，请稍后重试";
// The contact address of the built-in site information, replaced in the
// theme's guidelines by the configured one.
constexpr char kDefaultContactEmail[] = "contact@lumenvale.local";
// Swapped in the guidelines for the configured site name. Only this exact spelling is found.
constexpr char kDefaultSiteName[] = "Tessel";

// Built once, on first use, and shared by the API and the form. The minimum of 8 is a first bar
// only; the service can still refuse with ErrWeakPassword.
const auto& RegisterSchema() {
  static const auto schema =
      http::Schema<RegisterRequest>()
          .Text("email", &RegisterRequest::email, http::Rules().Required().Email())
          .Text("password", &RegisterRequest::password, http::Rules().Required().MinLen(8))
          .Text("confirm_password", &RegisterRequest::confirm_password,
                http::Rules().Required().EqualTo("password"))
          .Bool("remember_me", &RegisterRequest::remember_me);
  return schema;
}

// No minimum length here, unlike registration: a five-character password passes binding and is
// answered as wrong credentials, not as bad input.
const auto& LoginSchema() {
  static const auto schema =
      http::Schema<LoginRequest>()
          .Text("email", &LoginRequest::email, http::Rules().Required().Email())
          .Text("password", &LoginRequest::password, http::Rules().Required())
          .Bool("remember_me", &LoginRequest::remember_me);
  return schema;
}

const auto& CheckEmailSchema() {
  static const auto schema = http::Schema<CheckEmailRequest>().Text(
      "email", &CheckEmailRequest::email, http::Rules().Required().Email());
  return schema;
}

// Replaces each occurrence in place. An empty `from` would match at every position, so it is
// turned away first.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  // The search resumes after the inserted text, so a `to` that contains `from` cannot loop for
  // ever. With "Tessel" replaced by "Tessel Club" at position 0, the next search starts at 11 and
  // does not find the new "Tessel" again.
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// A missing cookie and an empty one look the same to callers: both give "".
std::string SessionCookie(const http::Context& ctx) {
  return ctx.CookieValue(common::kSessionCookieName).value_or("");
}

// E-mail addresses are kept and compared in lower case: "Admin@x" and
// "admin@x" are one account.
std::string NormalizeEmail(std::string email) {
  // The cast matters: bytes of non-ASCII text can be negative as plain char, and std::tolower is
  // undefined for such values.
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return email;
}

// The validation lines of a refused binding as the sentences the pages
// show (the API's clients translate the same lines themselves).
std::string FormProblem(const Error& err,
                        std::initializer_list<std::pair<const char*, const char*>> field_messages) {
  // Sentences follow the order of `field_messages`, not that of the error text. A registration
  // with a bad address and a short password gives both sentences joined by "；"; when no listed
  // field is named, the general text is used.
  std::string text;
  for (const auto& [field, message] : field_messages) {
    if (err.message().find(field) == std::string::npos) continue;
    if (!text.empty()) text += "；";
    text += message;
  }
  return text.empty() ? kBadInput : text;
}

// A posted form's fields as the JSON body the API binds; remember_me is the
// checkbox's "true".
std::string FormBody(const http::Form& form, std::initializer_list<const char*> text_fields) {
  json body = json::object();
  // An absent field becomes an empty string, so the schema's own rules refuse it and no separate
  // check is needed.
  for (const char* name : text_fields) body[name] = form.Value(name).value_or("");
  body["remember_me"] = form.Value("remember_me") == "true";
  // By default dump() throws on invalid UTF-8, and a posted form can hold any bytes. The replace
  // handler puts a replacement character there instead.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Without a stored target the member lands on the home page.
std::string Landing(const std::string& redirect) { return redirect.empty() ? "/" : redirect; }

// How a refused registration is answered, by the API and by the page alike.
common::ErrorReply RegisterRefusal(const Error& err) {
  // Keeping the table in one place gives the form and the API the same status and text for the
  // same error. Errors outside the list fall back to the general kRegisterFailed.
  return common::ResolveError(err,
                              {{ErrMaintenanceMode, 403, "社区正在维护中，暂不支持注册"},
                               {ErrEmailExists, 409, "该邮箱已注册"},
                               {ErrWeakPassword, 400},
                               {ErrRegistrationDisabled, 403, "注册功能已关闭"},
                               {ErrCpuBusy, 503}},
                              kRegisterFailed, "Auth");
}

// How a refused login or restore is answered; `fallback` names the action.
common::ErrorReply LoginRefusal(const Error& err, std::string_view fallback) {
  // The first three entries share status and text on purpose, so a client cannot tell a locked
  // account from a wrong password. ErrNeedsConfirmRestore is not listed, because the login
  // handlers must deal with it before they come here.
  return common::ResolveError(err,
                              {{ErrInvalidCred, 401, kWrongCredentials},
                               {ErrUserLocked, 401, kWrongCredentials},
                               // The password changed while this login checked it.
                               {session::ErrSessionRevoked, 401, kWrongCredentials},
                               {ErrMaintenanceMode, 403, "社区正在维护中，仅站长可登录"},
                               {ErrCpuBusy, 503}},
                              fallback, "Auth");
}

}  // namespace

// The services, configuration and settings are kept by reference and must outlive the controller;
// only the templates path is owned.
AuthController::AuthController(AuthService& auth, session::Manager& sessions,
                               middleware::RateLimiter& limiter, const config::Config& cfg,
                               const config::SiteSettings& settings, std::string templates_dir)
    : auth_(auth),
      sessions_(sessions),
      limiter_(limiter),
      cfg_(cfg),
      settings_(settings),
      templates_dir_(std::move(templates_dir)) {}

void AuthController::LoginPage(http::Context& ctx) {
  if (common::CurrentUser(ctx).ok) return ctx.Redirect(302, "/");
  // The query value passes through SameSitePath before it enters the page, because the form posts
  // it back as the target after login.
  RenderLogin(ctx, 200, {.redirect = common::SameSitePath(ctx.Query("redirect").value_or(""))});
}

// Used for the first view and for each refused post. The address and redirect are filled in again,
// but the password is not handed to the template, so the member has to type it once more.
void AuthController::RenderLogin(http::Context& ctx, int status, const FormState& form) {
  ctx.HTML(status, "auth/login.html",
           common::BuildPageData(ctx, {{"Title", "登录"},
                                       {"ExtraCSS", kAuthCSS},
                                       {"RedirectTo", form.redirect},
                                       {"FormEmail", form.email},
                                       {"FormError", form.error},
                                       {"ConfirmRestore", form.confirm_restore}}));
}

// Text from the settings wins; the theme's file is read only when that setting is empty. Returns
// false when the file cannot be opened, and `out` is then left untouched.
bool AuthController::LoadGuidelines(std::string* out) const {
  std::string text = settings_.Get("site.guidelines", "");
  if (text.empty()) {
    std::ifstream in(templates_dir_ + "/" + settings_.ThemeName() + "/guidelines.html",
                     std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return false;
    text = buf.str();
  }
  // The replacements apply to text from either source, so staff may also write the default name
  // and contact address as placeholders in the setting.
  config::SiteInfoDefaults info = settings_.SiteInfo();
  Replace(text, kDefaultSiteName, info.SiteName);
  Replace(text, kDefaultContactEmail, info.ContactEmail);
  *out = std::move(text);
  return true;
}

void AuthController::RegisterPage(http::Context& ctx) {
  if (common::CurrentUser(ctx).ok) return ctx.Redirect(302, "/");
  RenderRegister(ctx, 200, {.redirect = common::SameSitePath(ctx.Query("redirect").value_or(""))});
}

void AuthController::RenderRegister(http::Context& ctx, int status, const FormState& form) {
  std::string guidelines;
  // The guidelines are part of the page, so without them the answer is a plain 500 rather than a
  // registration form that lacks them.
  if (!LoadGuidelines(&guidelines)) return ctx.String(500, "加载准则失败");
  // Guidelines are staff-written HTML: the template prints them with safeHTML.
  json extra = {{"Title", "注册"},
                {"ExtraCSS", kAuthCSS},
                {"Guidelines", std::move(guidelines)},
                {"RegistrationEnabled", auth_.IsRegistrationEnabled()},
                {"PasswordStrength", settings_.PasswordStrength()},
                {"ShowGuidelinesModal", settings_.ShowGuidelinesModal()},
                {"ForceGuidelines", settings_.ForceGuidelines()},
                {"GuidelinesTimer", settings_.GuidelinesTimer()},
                {"RedirectTo", form.redirect},
                {"FormEmail", form.email},
                {"FormError", form.error}};
  json data = common::BuildPageData(ctx, std::move(extra));
  // The page data's own GuidelinesTimer (from the request context) is the
  // same setting; the page's value is authoritative here.
  data["GuidelinesTimer"] = settings_.GuidelinesTimer();
  ctx.HTML(status, "auth/register.html", data);
}

void AuthController::RegisterForm(http::Context& ctx) {
  auto form = http::ParseForm(ctx.request());
  if (!form) return RenderRegister(ctx, 400, {.error = kBadInput});
  // Filled before any check on the fields, so each later refusal can render the page with the
  // address and redirect kept.
  FormState state{.redirect = common::SameSitePath(form->Value("redirect").value_or("")),
                  .email = NormalizeEmail(form->Value("email").value_or(""))};
  // 303 makes the browser follow with a GET, so reloading the landing page does not post the form
  // again.
  if (common::CurrentUser(ctx).ok) return ctx.Redirect(303, Landing(state.redirect));
  // The form is turned into the API's JSON so that one schema serves both. Reporting all failures,
  // not just the first, lets FormProblem show a sentence for each bad field.
  auto req = RegisterSchema().BindReportingAll(
      FormBody(*form, {"email", "password", "confirm_password"}), "RegisterRequest");
  if (!req) {
    state.error =
        FormProblem(req.error(), {{"'RegisterRequest.Email'", "请输入有效的邮箱地址"},
                                  {"'RegisterRequest.Password'", "密码至少需要 8 位"},
                                  {"'RegisterRequest.ConfirmPassword'", "两次输入的密码不一致"}});
    return RenderRegister(ctx, 400, state);
  }
  // The schema bound the address as typed; from here on the lower-case form is used.
  req->email = state.email;
  // The page's script holds back a registration until the guidelines are
  // accepted; without script the checkbox comes with the form.
  if (settings_.ForceGuidelines() && form->Value("accept") != "true") {
    // This comes before the limiter, so a forgotten checkbox does not use up a registration
    // attempt.
    state.error = "请先阅读并同意社区准则";
    return RenderRegister(ctx, 400, state);
  }
  const std::string& ip = ctx.ClientIP();
  // The ":register" suffix keeps this count apart from login attempts of the same address, while
  // the API handler uses the same key, so switching between form and API gains no extra attempts.
  if (limiter_.AllowIP(middleware::AddressKey(ip) + ":register").blocked) {
    state.error = "注册请求过于频繁，请稍后重试";
    return RenderRegister(ctx, 429, state);
  }
  ClientInfo client{ip, std::string(ctx.request().Header("User-Agent"))};
  auto out =
      auth_.Register(req->email, req->password, req->confirm_password, req->remember_me, client);
  if (!out) {
    common::ErrorReply reply = RegisterRefusal(out.error());
    state.error = std::move(reply.message);
    return RenderRegister(ctx, reply.status, state);
  }
  common::SetSessionCookie(ctx, out->session_id, req->remember_me, cfg_, settings_);
  ctx.Redirect(303, Landing(state.redirect));
}

void AuthController::CheckEmail(http::Context& ctx) {
  auto req = http::BindJSON(ctx, CheckEmailSchema());
  // Lower-casing needs a bound request, hence the guard; a failed binding is answered on the next
  // line.
  if (req) req->email = NormalizeEmail(req->email);
  if (!req) return http::AbortWithError(ctx, 400, "请提供有效的邮箱地址");
  // Whether an address is registered is worth guessing at: throttled like
  // login attempts, per address.
  if (auto limit = limiter_.AllowIP(middleware::AddressKey(ctx.ClientIP()) + ":check");
      limit.blocked) {
    return http::AbortWithError(ctx, 429, limit.message);
  }
  auto exists = auth_.CheckEmail(req->email);
  if (!exists) {
    // The cause goes to the log, and the client gets a general text only.
    log::Printf("[Auth] 检查邮箱失败: {}", exists.error().message());
    return http::AbortWithError(ctx, 500, "检查失败");
  }
  http::OkData(ctx, {{"exists", *exists}});
}

void AuthController::Register(http::Context& ctx) {
  // Binds the raw body with BindReportingAll so that the 400 answer below carries the line of each
  // failed field, which clients translate for themselves.
  auto req = RegisterSchema().BindReportingAll(ctx.request().body, "RegisterRequest");
  if (req) req->email = NormalizeEmail(req->email);
  if (!req) {
    return http::AbortWithError(ctx, 400, std::string(kBadInput) + "：" + req.error().message());
  }
  const std::string& ip = ctx.ClientIP();
  // Registrations count per address whatever their outcome: a success does
  // not reset the count, or one address could register without end.
  const std::string limit_key = middleware::AddressKey(ip) + ":register";
  if (limiter_.AllowIP(limit_key).blocked) {
    return http::AbortWithError(ctx, 429, "注册请求过于频繁，请稍后重试");
  }
  ClientInfo client{ip, std::string(ctx.request().Header("User-Agent"))};
  auto out =
      auth_.Register(req->email, req->password, req->confirm_password, req->remember_me, client);
  if (!out) {
    common::ErrorReply reply = RegisterRefusal(out.error());
    return http::AbortWithError(ctx, reply.status, reply.message);
  }
  common::SetSessionCookie(ctx, out->session_id, req->remember_me, cfg_, settings_);
  http::OkFields(ctx, {{"data", out->user},
                       {"message", "注册成功！欢迎加入 " + settings_.SiteInfo().SiteName}});
}

// Returns the limiter's message, or "" when the attempt may go on. Asking also counts the attempt,
// so call it once per login and pass the outcome to SettleLoginAttempt.
std::string AuthController::LoginAttemptBlocked(const std::string& email, const std::string& ip) {
  // The address first: a blocked address counts nothing against accounts,
  // so it cannot fill the account table or lock other people out.
  if (auto by_address = limiter_.AllowIP(middleware::AddressKey(ip)); by_address.blocked) {
    return by_address.message;
  }
  if (auto by_account = limiter_.AllowAccount(email); by_account.blocked) {
    return by_account.message;
  }
  return "";
}

// The JSON handlers' form of LoginAttemptBlocked. On false the 429 has already been written and
// the caller must return at once.
bool AuthController::AllowLoginAttempt(http::Context& ctx, const std::string& email,
                                       const std::string& ip) {
  std::string blocked = LoginAttemptBlocked(email, ip);
  if (blocked.empty()) return true;
  http::AbortWithError(ctx, 429, blocked);
  return false;
}

// Gives counts back according to the outcome. Other failures, ErrNeedsConfirmRestore among them,
// match neither branch and stay counted.
void AuthController::SettleLoginAttempt(const std::string& email, const std::string& ip,
                                        const Result<AuthOutcome>& out) {
  if (out) {
    // The account's count is cleared, but the address only gets this attempt back. After four
    // wrong passwords and a right one, the four still count against the address; otherwise logging
    // in to one's own account between guesses would reset the limit.
    limiter_.ClearAccount(email);
    limiter_.RefundIP(middleware::AddressKey(ip));
  } else if (out.error().Is(ErrCpuBusy)) {
    // A login the server was too busy to check is not the caller's attempt.
    limiter_.RefundAccount(email);
    limiter_.RefundIP(middleware::AddressKey(ip));
  }
}

void AuthController::Login(http::Context& ctx) {
  auto req = http::BindJSON(ctx, LoginSchema());
  if (req) req->email = NormalizeEmail(req->email);
  if (!req) return http::AbortWithError(ctx, 400, kBadInput);
  const std::string ip = ctx.ClientIP();
  if (!AllowLoginAttempt(ctx, req->email, ip)) return;

  ClientInfo client{ip, std::string(ctx.request().Header("User-Agent"))};
  auto out = auth_.Login(req->email, req->password, req->remember_me, client);
  // Must run before the error branches return, or a login refused because the server was busy
  // would stay counted.
  SettleLoginAttempt(req->email, ip, out);
  if (!out) {
    // Answered as a success with an action, because the client has to ask a question here rather
    // than show an error.
    if (out.error().Is(ErrNeedsConfirmRestore)) {
      // No session yet: the page asks the member, then calls confirm-restore.
      return http::OkFields(ctx, {{"action", "confirm_restore"},
                                  {"message", "你的账号正在注销中，登录将撤销注销并恢复账号"}});
    }
    common::ErrorReply reply = LoginRefusal(out.error(), kLoginFailed);
    return http::AbortWithError(ctx, reply.status, reply.message);
  }
  common::SetSessionCookie(ctx, out->session_id, req->remember_me, cfg_, settings_);
  http::OkFields(ctx, {{"data", out->user}, {"message", "登录成功"}});
}

// One form serves two steps: a plain login and, once the page has asked, the restore of an account
// being deleted. Refusals render the page again with what the member typed, except the password.
void AuthController::LoginForm(http::Context& ctx) {
  auto form = http::ParseForm(ctx.request());
  if (!form) return RenderLogin(ctx, 400, {.error = kBadInput});
  FormState state{.redirect = common::SameSitePath(form->Value("redirect").value_or("")),
                  .email = NormalizeEmail(form->Value("email").value_or(""))};
  if (common::CurrentUser(ctx).ok) return ctx.Redirect(303, Landing(state.redirect));
  auto req = LoginSchema().BindReportingAll(FormBody(*form, {"email", "password"}), "LoginRequest");
  if (!req) {
    state.error = FormProblem(req.error(), {{"'LoginRequest.Email'", "请输入有效的邮箱地址"},
                                            {"'LoginRequest.Password'", "请输入密码"}});
    return RenderLogin(ctx, 400, state);
  }
  req->email = state.email;
  const std::string ip = ctx.ClientIP();
  // Uses the same counts as the JSON login, but shows the message in the page instead of a JSON
  // error.
  if (std::string blocked = LoginAttemptBlocked(req->email, ip); !blocked.empty()) {
    state.error = std::move(blocked);
    return RenderLogin(ctx, 429, state);
  }

  ClientInfo client{ip, std::string(ctx.request().Header("User-Agent"))};
  // The field is expected from the page rendered with confirm_restore set. The first post goes to
  // Login and ends in ErrNeedsConfirmRestore; the second, with restore "true", goes to
  // ConfirmRestore and checks the password again.
  const bool restore = form->Value("restore") == "true";
  auto out = restore ? auth_.ConfirmRestore(req->email, req->password, req->remember_me, client)
                     : auth_.Login(req->email, req->password, req->remember_me, client);
  SettleLoginAttempt(req->email, ip, out);
  if (!out) {
    if (out.error().Is(ErrNeedsConfirmRestore)) {
      state.error = "你的账号正在注销中，登录将撤销注销并恢复账号";
      state.confirm_restore = true;
      // Status 200, since the page puts a question and the login was not refused.
      return RenderLogin(ctx, 200, state);
    }
    // The fallback text names the action the member actually tried.
    common::ErrorReply reply = LoginRefusal(out.error(), restore ? kRestoreFailed : kLoginFailed);
    state.error = std::move(reply.message);
    return RenderLogin(ctx, reply.status, state);
  }
  common::SetSessionCookie(ctx, out->session_id, req->remember_me, cfg_, settings_);
  ctx.Redirect(303, Landing(state.redirect));
}

// The second step after Login's "confirm_restore" action. That answer opened no session, so the
// client has to send the address and password again.
void AuthController::ConfirmRestore(http::Context& ctx) {
  auto req = http::BindJSON(ctx, LoginSchema());
  if (req) req->email = NormalizeEmail(req->email);
  if (!req) return http::AbortWithError(ctx, 400, kBadInput);
  const std::string ip = ctx.ClientIP();
  // A password check like login's, so it shares login's attempt limits;
  // otherwise it would be an unlimited password oracle.
  if (!AllowLoginAttempt(ctx, req->email, ip)) return;

  ClientInfo client{ip, std::string(ctx.request().Header("User-Agent"))};
  auto out = auth_.ConfirmRestore(req->email, req->password, req->remember_me, client);
  // A successful restore settles like a login: it clears the account's count, including the
  // attempt that led to the confirmation.
  SettleLoginAttempt(req->email, ip, out);
  if (!out) {
    common::ErrorReply reply = LoginRefusal(out.error(), kRestoreFailed);
    return http::AbortWithError(ctx, reply.status, reply.message);
  }
  common::SetSessionCookie(ctx, out->session_id, req->remember_me, cfg_, settings_);
  http::OkFields(ctx, {{"data", out->user}, {"message", "注销已撤销，欢迎回来"}});
}

// Succeeds without a session too: a missing cookie skips the destroy step, and the answer is the
// same.
void AuthController::Logout(http::Context& ctx) {
  if (std::string sid = SessionCookie(ctx); !sid.empty()) {
    (void)sessions_.Destroy(sid);  // the cookie goes either way
  }
  common::ClearSessionCookie(ctx, cfg_, settings_);
  http::OkMessage(ctx, "已退出登录");
}

// Checks the session behind the cookie and returns its member data. No new id or cookie is set
// here, so the client keeps the one it has.
void AuthController::RefreshToken(http::Context& ctx) {
  std::string sid = SessionCookie(ctx);
  if (sid.empty()) return http::AbortWithError(ctx, 401, "请重新登录");
  auto s = sessions_.Validate(sid);
  if (!s) {
    // The browser would otherwise go on sending an id that no longer validates.
    common::ClearSessionCookie(ctx, cfg_, settings_);
    return http::AbortWithError(ctx, 401, "登录凭证已失效，请重新登录");
  }
  http::OkData(
      ctx, {{"uid", s->UserID}, {"email", s->Email}, {"username", s->Username}, {"role", s->Role}});
}

}  // namespace lv::accounts
