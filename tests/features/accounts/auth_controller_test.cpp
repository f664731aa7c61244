// Registration, login, restore and logout through the real route table and
// wiring (app::Application) over a real database, with cheap bcrypt. Pages are
// rendered by a fake renderer that records the template and its data.
#include "features/accounts/auth_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <vector>

#include "base/cpu_gate.h"
#include "http/request.h"
#include "support/app_fixture.h"

namespace lv::accounts {
namespace {

using nlohmann::json;

using ::lv::testing::kPassword;
using ::lv::testing::Reply;

// Adds shortcuts for the JSON API to the application fixture: Member puts an account into a given
// state, Creds builds a login body and Send posts it. Tests then follow the session cookie of one
// reply into the next request.
class AuthControllerTest : public ::lv::testing::AppFixture {
 protected:
  // Calls that give no address share the default one, so within a test they add up against the
  // per-address limits. Tests that need independent counts pass their own `ip`. Page requests are
  // sent with `csrf` false.
  Reply Send(const std::string& method, const std::string& target, const std::string& body = "",
             const std::string& sid = "", bool csrf = true, const std::string& ip = "203.0.113.7") {
    return Do(method, target, body, {.sid = sid, .csrf = csrf, .ip = ip});
  }

  // Login and confirm-restore take the same fields, so one builder serves both.
  static std::string Creds(const std::string& email, const std::string& password,
                           bool remember = false) {
    return json({{"email", email}, {"password", password}, {"remember_me", remember}}).dump();
  }

  // Registers `email` (from its own address) and sets the account's status.
  void Member(const std::string& email, const std::string& status = "active") {
    // Goes through the real route, so the password hash is one that login accepts. The separate
    // address keeps these registrations out of the default address's allowance.
    ASSERT_EQ(
        Send("POST", "/api/auth/register", RegisterBody(email), "", true, "198.51.100.1").status,
        200);
    // The status is written straight into the table, which lets a test start from a banned, locked
    // or deleted account without the steps that lead there.
    ASSERT_TRUE(
        db_.pool().Exec("UPDATE users SET status = $1 WHERE email = $2", db::Args(status, email)));
  }
};

TEST_F(AuthControllerTest, RegisterOpensSessionWithLifetimeOfRememberMe) {
  // Covers both cookie lifetimes: 1800 seconds is 30 minutes, 2592000 seconds is 30 days.
  for (bool remember : {false, true}) {
    // The two rounds need different e-mails, or the second would be refused as a duplicate.
    std::string email = std::string(remember ? "r" : "n") + "@example.com";
    Reply r = Send("POST", "/api/auth/register", RegisterBody(email, kPassword, remember));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["success"], true);
    EXPECT_EQ(r.body["message"], "注册成功！欢迎加入 Tessel");
    EXPECT_EQ(r.body["data"]["email"], email);
    EXPECT_TRUE(std::regex_match(r.body["data"]["username"].get<std::string>(),
                                 std::regex("[a-z0-9]{10}")));
    EXPECT_FALSE(r.body["data"].contains("password_hash"));
    EXPECT_NE(r.sid_cookie.find(remember ? "Max-Age=2592000" : "Max-Age=1800"), std::string::npos)
        << r.sid_cookie;
    // Sends the new cookie back, which shows that the session exists on the server and leads to
    // the account just made.
    Reply me = Send("POST", "/api/auth/refresh", "", SidOf(r));
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["data"]["email"], email);
    EXPECT_EQ(me.body["data"]["role"], "user");
  }
}

// All eight cases come from one address, and refused attempts count as well. The limit is ten, so
// with more than two further cases the last would get 429 instead of its own refusal.
TEST_F(AuthControllerTest, RegisterRefusals) {
  Member("taken@example.com");
  struct Case {
    std::string name, setting, value, reset, body;  // `setting` is `value` for this case only
    int status;
    std::string message;  // prefix
  } cases[] = {
      {"duplicate", "", "", "", RegisterBody("taken@example.com"), 409, "该邮箱已注册"},
      {"not json", "", "", "", "{", 400, "请检查输入："},
      {"bad email", "", "", "", RegisterBody("nope"), 400, "请检查输入："},
      {"mismatch", "", "", "",
       json({{"email", "m@example.com"}, {"password", kPassword}, {"confirm_password", "x"}})
           .dump(),
       400, "请检查输入："},
      {"too short", "", "", "", RegisterBody("s@example.com", "Ab1"), 400, "请检查输入："},
      {"weak at high", "password.strength", "high", "medium",
       RegisterBody("w@example.com", "Abcd1234"), 400,
       "密码需至少 8 位，且包含大写字母、小写字母和数字"},
      {"disabled", "registration.enabled", "false", "true", RegisterBody("d@example.com"), 403,
       "注册功能已关闭"},
      {"maintenance", "maintenance.enabled", "true", "false", RegisterBody("x@example.com"), 403,
       "社区正在维护中，暂不支持注册"},
  };
  for (const auto& c : cases) {
    if (!c.setting.empty()) {
      // The setting outlasts the iteration and is put back below. Left closed, registration could
      // be refused for that reason in the maintenance case as well.
      ASSERT_TRUE(settings_->Set(c.setting, c.value));
    }
    Reply r = Send("POST", "/api/auth/register", c.body);
    // EXPECT rather than ASSERT: a failed check must not skip the reset at the end of the loop
    // body.
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    EXPECT_EQ(r.body["success"], false) << c.name;
    // A prefix is enough here because validation messages continue with a line for each failed
    // field; the next test compares those in full.
    EXPECT_TRUE(r.body["message"].get<std::string>().starts_with(c.message))
        << c.name << ": " << r.text;
    EXPECT_TRUE(r.sid_cookie.empty()) << c.name;
    if (!c.setting.empty()) {
      ASSERT_TRUE(settings_->Set(c.setting, c.reset));
    }
  }
}

// Clients read the validation lines: one per failed field, its first
// broken rule named by tag.
TEST_F(AuthControllerTest, RegisterValidationLinesNameEachFailedField) {
  // Lines follow the order Email, Password, ConfirmPassword. In the second case `nope` breaks
  // `email`, `Ab1` breaks `min`, and `Ab2` differs from `Ab1`, which breaks `eqfield`. With an
  // empty object just `required` is named, though the other rules would not hold either.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"{}",
       "请检查输入：Key: 'RegisterRequest.Email' Error:Field validation for 'Email' failed on the "
       "'required' tag\nKey: 'RegisterRequest.Password' Error:Field validation for 'Password' "
       "failed on the 'required' tag\nKey: 'RegisterRequest.ConfirmPassword' Error:Field "
       "validation for 'ConfirmPassword' failed on the 'required' tag"},
      {json({{"email", "nope"}, {"password", "Ab1"}, {"confirm_password", "Ab2"}}).dump(),
       "请检查输入：Key: 'RegisterRequest.Email' Error:Field validation for 'Email' failed on the "
       "'email' tag\nKey: 'RegisterRequest.Password' Error:Field validation for 'Password' "
       "failed on the 'min' tag\nKey: 'RegisterRequest.ConfirmPassword' Error:Field validation "
       "for 'ConfirmPassword' failed on the 'eqfield' tag"},
      {json({{"email", "ok@example.com"}, {"password", kPassword}, {"confirm_password", "x"}})
           .dump(),
       "请检查输入：Key: 'RegisterRequest.ConfirmPassword' Error:Field validation for "
       "'ConfirmPassword' failed on the 'eqfield' tag"},
  };
  for (const auto& c : cases) {
    Reply r = Send("POST", "/api/auth/register", c.body);
    EXPECT_EQ(r.status, 400) << r.text;
    // The whole text must match, including the line breaks between the fields.
    EXPECT_EQ(r.body["message"], c.message);
  }
}

// Every registration from an address counts, successful or not, and IPv6
// addresses count per /64.
TEST_F(AuthControllerTest, RegistrationAttemptsPerAddressAreLimitedSuccessesIncluded) {
  // The count for this address: one success, eight duplicates and one more success make ten, all
  // let through to the handler. The eleventh request is refused.
  ASSERT_EQ(Send("POST", "/api/auth/register", RegisterBody("taken@example.com")).status, 200);
  for (int i = 0; i < 8; ++i) {  // the duplicate e-mail fails every time
    EXPECT_EQ(Send("POST", "/api/auth/register", RegisterBody("taken@example.com")).status, 409);
  }
  EXPECT_EQ(Send("POST", "/api/auth/register", RegisterBody("tenth@example.com")).status, 200);
  // This e-mail is not registered and the body is valid, so the limit is the one reason left for a
  // refusal.
  Reply r = Send("POST", "/api/auth/register", RegisterBody("fresh@example.com"));
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body, json({{"success", false}, {"message", "注册请求过于频繁，请稍后重试"}}));
  // Another address is still served, so the count is kept per address and not for the site as a
  // whole.
  EXPECT_EQ(
      Send("POST", "/api/auth/register", RegisterBody("other@example.com"), "", true, "192.0.2.50")
          .status,
      200);

  // These ten addresses differ in the last group alone. Their first four groups, 64 bits, are
  // equal, so together they use up one allowance of ten.
  for (int i = 0; i < 10; ++i) {
    const std::string ip = "2001:db8:5:6::" + std::to_string(i + 1);
    EXPECT_EQ(Send("POST", "/api/auth/register",
                   RegisterBody("v6-" + std::to_string(i) + "@example.com"), "", true, ip)
                  .status,
              200);
  }
  // Differs from the ten above after the first 64 bits, and is therefore the eleventh of the same
  // network.
  EXPECT_EQ(Send("POST", "/api/auth/register", RegisterBody("v6-last@example.com"), "", true,
                 "2001:db8:5:6:ffff::9")
                .status,
            429);
}

TEST_F(AuthControllerTest, LoginOutcomes) {
  Member("active@example.com");
  Member("banned@example.com", "banned");
  Member("locked@example.com", "locked");
  // A locked account and an unknown e-mail get the same status and text as a wrong password, so
  // the reply does not tell them apart. A banned member can still log in and gets a session.
  struct Case {
    std::string email, password;
    int status;
    std::string message;
    bool session;
  } cases[] = {
      {"active@example.com", kPassword, 200, "登录成功", true},
      {"active@example.com", "Wrong123", 401, "邮箱或密码错误", false},
      {"unknown@example.com", kPassword, 401, "邮箱或密码错误", false},
      {"locked@example.com", kPassword, 401, "邮箱或密码错误", false},
      {"banned@example.com", kPassword, 200, "登录成功", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own address, so the failures of one case do not count towards the address
    // limit of another.
    Reply r = Send("POST", "/api/auth/login", Creds(c.email, c.password), "", true,
                   "192.0.2." + std::to_string(++n));
    EXPECT_EQ(r.status, c.status) << c.email << " " << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.email;
    EXPECT_EQ(!r.sid_cookie.empty(), c.session) << c.email;
    if (c.session) {
      EXPECT_EQ(r.body["data"]["email"], c.email);
    }
  }
  // Unlike registration, login answers a malformed body with a fixed text and no field lines.
  EXPECT_EQ(Send("POST", "/api/auth/login", "{\"email\":\"x\"}").body,
            json({{"success", false}, {"message", "请检查输入"}}));

  // Same account and password as the first successful case, so the 403 comes from maintenance
  // mode. This is the last step, so the setting is not put back.
  ASSERT_TRUE(settings_->SetBool("maintenance.enabled", true));
  Reply m = Send("POST", "/api/auth/login", Creds("active@example.com", kPassword));
  EXPECT_EQ(m.status, 403);
  EXPECT_EQ(m.body["message"], "社区正在维护中，仅站长可登录");
}

// Restoring takes two requests: login recognises the account and asks for confirmation, and
// confirm-restore checks the password again, reactivates the account and opens the session.
TEST_F(AuthControllerTest, DeletedAccountIsRestoredAfterConfirmation) {
  Member("gone@example.com", "deleted");
  Reply login = Send("POST", "/api/auth/login", Creds("gone@example.com", kPassword, true));
  EXPECT_EQ(login.status, 200);
  // `success` is true although nobody is logged in. A client has to look at `action` to tell this
  // reply from a finished login.
  EXPECT_EQ(login.body, json({{"success", true},
                              {"action", "confirm_restore"},
                              {"message", "你的账号正在注销中，登录将撤销注销并恢复账号"}}));
  EXPECT_TRUE(login.sid_cookie.empty());

  // The earlier correct login gives no credit: confirm-restore judges the password it is sent.
  Reply wrong = Send("POST", "/api/auth/confirm-restore", Creds("gone@example.com", "Wrong123"));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["message"], "邮箱或密码错误");

  Reply ok = Send("POST", "/api/auth/confirm-restore", Creds("gone@example.com", kPassword, true));
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "注销已撤销，欢迎回来");
  EXPECT_EQ(ok.body["data"]["status"], "active");
  // The lifetime follows `remember_me` of the confirming request: 30 days here.
  EXPECT_NE(ok.sid_cookie.find("Max-Age=2592000"), std::string::npos);

  // An account that is not being deleted cannot be "restored".
  Reply again = Send("POST", "/api/auth/confirm-restore", Creds("gone@example.com", kPassword));
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(again.body["message"], "操作失败，请稍后重试");
}

TEST_F(AuthControllerTest, RepeatedFailuresAreRateLimitedAndSuccessResetsTheCount) {
  Member("a@example.com");
  // Fixes the account and varies the password and the address, so the first half of the test can
  // tell the account's count from the address's.
  auto login = [&](const std::string& pw, const std::string& ip = "203.0.113.7") {
    return Send("POST", "/api/auth/login", Creds("a@example.com", pw), "", true, ip);
  };
  EXPECT_EQ(login("Wrong123").status, 401);
  EXPECT_EQ(login("Wrong123").status, 401);
  EXPECT_EQ(login(kPassword).status, 200);  // resets the account's count
  // Shows that the success cleared the count. Without the reset, the two earlier failures plus the
  // first of these would make three, and the second of these would already get 429.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("Wrong123").status, 401);
  Reply blocked = login(kPassword, "192.0.2.99");  // another address: the account is blocked
  EXPECT_EQ(blocked.status, 429);
  // The seconds left depend on the clock, so the number is matched by pattern.
  EXPECT_TRUE(std::regex_match(blocked.body["message"].get<std::string>(),
                               std::regex("该账号登录尝试过于频繁，请 \\d+ 秒后重试")))
      << blocked.text;

  // Logging in to one's own account does not reset the address: its
  // failures still add up to the limit. Successes cost it nothing, so many
  // people behind one address can all log in.
  Member("own@example.com");
  const std::string guesser = "198.51.100.77";
  // Thirty is well above the ten failures an address may have, so counting successes would show up
  // here.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(
        Send("POST", "/api/auth/login", Creds("own@example.com", kPassword), "", true, guesser)
            .status,
        200);
  }
  int failures = 0;
  for (int i = 0; failures < 10; ++i) {
    // Every third login is the guesser's own. Failures fall on i = 0, 1, 3, 4, 6, 7, 9, 10, 12 and
    // 13, with four successes in between at 2, 5, 8 and 11. Each failure names a different e-mail,
    // so no single account reaches its limit of three.
    const bool own = i % 3 == 2;
    Reply r = Send("POST", "/api/auth/login",
                   Creds(own ? "own@example.com" : "target" + std::to_string(i) + "@example.com",
                         own ? kPassword : "Wrong123"),
                   "", true, guesser);
    ASSERT_NE(r.status, 429) << i;
    if (!own) ++failures;
  }
  // The password is right and the account has no failures, so the ten failures of the address
  // cause the refusal.
  EXPECT_EQ(Send("POST", "/api/auth/login", Creds("own@example.com", kPassword), "", true, guesser)
                .status,
            429);

  // Restore checks the password too and shares the limits.
  Member("b@example.com", "deleted");
  // Three failures are far below the address limit of ten, so it is the account's limit that
  // refuses the correct password afterwards.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Send("POST", "/api/auth/confirm-restore", Creds("b@example.com", "Wrong123"), "",
                   true, "192.0.2.200")
                  .status,
              401);
  }
  EXPECT_EQ(Send("POST", "/api/auth/confirm-restore", Creds("b@example.com", kPassword), "", true,
                 "192.0.2.200")
                .status,
            429);
}

TEST_F(AuthControllerTest, LogoutAndRefresh) {
  Member("a@example.com");
  std::string sid = SidOf(Send("POST", "/api/auth/login", Creds("a@example.com", kPassword)));
  ASSERT_FALSE(sid.empty());
  // Proves that the session worked before logout, so the 401 further down can be put down to the
  // logout.
  EXPECT_EQ(Send("POST", "/api/auth/refresh", "", sid).status, 200);

  Reply out = Send("POST", "/api/auth/logout", "", sid);
  EXPECT_EQ(out.body, json({{"success", true}, {"message", "已退出登录"}}));
  // An empty value with Max-Age=0 makes the browser drop the cookie.
  EXPECT_TRUE(out.sid_cookie.starts_with("qrn_sid=; Path=/; Max-Age=0")) << out.sid_cookie;

  // Sends the old id again as if the browser had kept it. The session must be gone on the server,
  // not just in the browser, and the reply clears the cookie once more.
  Reply stale = Send("POST", "/api/auth/refresh", "", sid);
  EXPECT_EQ(stale.status, 401);
  EXPECT_EQ(stale.body["message"], "登录凭证已失效，请重新登录");
  EXPECT_TRUE(stale.sid_cookie.starts_with("qrn_sid=;"));

  // Having no cookie is told apart from having a dead one: same status, different message.
  Reply none = Send("POST", "/api/auth/refresh");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.body["message"], "请重新登录");
  EXPECT_EQ(Send("POST", "/api/auth/logout").status, 200);  // no session at all
}

TEST_F(AuthControllerTest, CheckEmail) {
  Member("a@example.com");
  EXPECT_EQ(Send("POST", "/api/auth/check-email", R"({"email":"a@example.com"})").body,
            json({{"success", true}, {"data", {{"exists", true}}}}));
  EXPECT_EQ(Send("POST", "/api/auth/check-email", R"({"email":"b@example.com"})").body["data"],
            json({{"exists", false}}));
  // A malformed address is an error, not an `exists` of false.
  Reply bad = Send("POST", "/api/auth/check-email", R"({"email":"b"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body["message"], "请提供有效的邮箱地址");
}

TEST_F(AuthControllerTest, PagesRenderTheirTemplatesAndSendMembersHome) {
  Reply login = Send("GET", "/auth/login", "", "", false);
  EXPECT_EQ(login.status, 200);
  // The renderer appends a pair of template name and data for each page, so the number of calls
  // also shows whether a request rendered anything.
  ASSERT_EQ(renderer_.calls.size(), 1u);
  EXPECT_EQ(renderer_.calls[0].first, "auth/login.html");
  json data = renderer_.calls[0].second;
  EXPECT_EQ(data["Title"], "登录");
  EXPECT_EQ(data["ExtraCSS"], "/static/css/auth.css");
  EXPECT_EQ(data["CSRFToken"].get<std::string>().size(), 64u);
  EXPECT_EQ(data["SiteName"], "Tessel");

  ASSERT_TRUE(settings_->Set("site.name", "Lumen"));
  ASSERT_TRUE(settings_->Set("site.contact_email", "hi@lumen.example"));
  // The stored text contains the default site name and contact address. The rendered guidelines
  // must show the values set just above in their place.
  ASSERT_TRUE(settings_->Set("site.guidelines", "<p>Tessel: contact@lumenvale.local</p>"));
  ASSERT_TRUE(settings_->Set("registration.guidelines_timer", "15"));
  ASSERT_TRUE(settings_->Set("password.strength", "bogus"));
  ASSERT_TRUE(settings_->SetBool("registration.enabled", false));
  // Closed registration does not hide the page: it still renders with 200 and passes the state on
  // as `RegistrationEnabled`.
  EXPECT_EQ(Send("GET", "/auth/register", "", "", false).status, 200);
  ASSERT_EQ(renderer_.calls.size(), 2u);
  EXPECT_EQ(renderer_.calls[1].first, "auth/register.html");
  data = renderer_.calls[1].second;
  EXPECT_EQ(data["Title"], "注册");
  EXPECT_EQ(data["ExtraCSS"], "/static/css/auth.css");
  EXPECT_EQ(data["Guidelines"], "<p>Lumen: hi@lumen.example</p>");
  EXPECT_EQ(data["RegistrationEnabled"], false);
  // The stored strength is not a known level, so the page falls back to medium.
  EXPECT_EQ(data["PasswordStrength"], "medium");
  EXPECT_EQ(data["ShowGuidelinesModal"], true);
  EXPECT_EQ(data["ForceGuidelines"], true);
  // The setting is stored as text and reaches the template as a number.
  EXPECT_EQ(data["GuidelinesTimer"], 15);

  // Without a stored text the theme's file is read; an unreadable one is a 500.
  ASSERT_TRUE(settings_->Set("site.guidelines", ""));
  ASSERT_TRUE(settings_->Set("site.theme", "no-such-theme"));
  Reply broken = Send("GET", "/auth/register", "", "", false);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.text, "加载准则失败");

  // Registration was closed above and has to be open again, because Member registers through the
  // API.
  ASSERT_TRUE(settings_->SetBool("registration.enabled", true));
  Member("a@example.com");
  std::string sid = SidOf(Send("POST", "/api/auth/login", Creds("a@example.com", kPassword)));
  // The theme is still the unreadable one, yet `/auth/register` answers 302: a member is sent home
  // before the guidelines are loaded.
  for (const char* page : {"/auth/login", "/auth/register"}) {
    Reply r = Send("GET", page, "", sid, false);
    EXPECT_EQ(r.status, 302) << page;
    EXPECT_EQ(r.location, "/") << page;
  }
  // Still the two pages from the start: neither the 500 nor the redirects rendered a template.
  EXPECT_EQ(renderer_.calls.size(), 2u);
}

TEST_F(AuthControllerTest, TheTwoRedirectsOfTheRouteTable) {
  Reply settings = Send("GET", "/settings", "", "", false);
  EXPECT_EQ(settings.status, 302);
  EXPECT_EQ(settings.location, "/settings/profile");

  Reply visitor = Send("GET", "/posts/12/edit", "", "", false);
  EXPECT_EQ(visitor.status, 302);
  // The path wanted is carried along percent-encoded, each slash as %2F, so that login can lead
  // back to it.
  EXPECT_EQ(visitor.location, "/auth/login?redirect=%2Fposts%2F12%2Fedit");

  Reply reg = Send("POST", "/api/auth/register", RegisterBody("editor@example.com"));
  std::smatch m;
  // `m` refers to the text inside `reg.sid_cookie` and does not copy it, so `reg` must stay
  // unchanged until `m[1]` has been used. The group holds the 64 hex digits without the cookie's
  // name and attributes.
  ASSERT_TRUE(std::regex_search(reg.sid_cookie, m, std::regex("qrn_sid=([0-9a-f]{64})")));
  Reply member = Send("GET", "/posts/12/edit", "", m[1], false);
  // Members get a permanent redirect, visitors a temporary one: the visitor's answer changes as
  // soon as they log in. The id moves from the path into the query.
  EXPECT_EQ(member.status, 301);
  EXPECT_EQ(member.location, "/studio/write?id=12");
}

}  // namespace
}  // namespace lv::accounts

namespace lv::accounts {
namespace {

// Addresses differing only in case are one account, also for addresses
// stored before they were kept in lower case.
TEST_F(AuthControllerTest, EmailsIgnoreCase) {
  Reply first = Send("POST", "/api/auth/register", RegisterBody("Case@Example.com"), "", true,
                     "198.51.100.1");
  ASSERT_EQ(first.status, 200) << first.text;
  // The address is converted to lower case on the way in, and the reply shows the converted form.
  EXPECT_EQ(first.body["data"]["email"], "case@example.com");
  EXPECT_EQ(
      Send("POST", "/api/auth/register", RegisterBody("case@EXAMPLE.com"), "", true, "198.51.100.2")
          .status,
      409);
  EXPECT_EQ(Send("POST", "/api/auth/check-email", R"({"email":"CASE@example.com"})")
                .body["data"]["exists"],
            true);
  EXPECT_EQ(Send("POST", "/api/auth/login", Creds("CASE@example.COM", kPassword)).status, 200);

  // Registration would store lower case, so the mixed-case row is made by an UPDATE afterwards.
  Member("legacy@example.com");
  ASSERT_TRUE(db_.pool().Exec(
      "UPDATE users SET email = 'Legacy@Example.com' WHERE email = 'legacy@example.com'"));
  // The address sent is already in lower case and the stored one is not, so this passes only if
  // the lookup ignores case on the stored side too.
  EXPECT_EQ(Send("POST", "/api/auth/login", Creds("legacy@example.com", kPassword)).status, 200);
}

}  // namespace
}  // namespace lv::accounts

namespace lv::accounts {
namespace {

// While every CPU permit is taken, logins are answered 503 after a bounded
// wait, and those refusals count against neither the account nor the
// address: the next login goes through.
TEST_F(AuthControllerTest, LoginsTheServerWasTooBusyToCheckCostNothing) {
  Member("busy@example.com");
  // Must equal the number of permits in the shared gate. With fewer holders a login would find a
  // free permit; with more, the wait for `holding` below would not end. hardware_concurrency() may
  // return 0 when the count is unknown, hence the minimum of one.
  const int permits = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> holders;
  for (int i = 0; i < permits; ++i) {
    holders.emplace_back([&] {
      (void)CpuGate::Shared().TryRun([&] {
        // Counted inside the gate, so reaching `permits` means that the permits are really held
        // and not just that the threads have started.
        ++holding;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
      });
    });
  }
  while (holding < permits) std::this_thread::yield();
  std::vector<std::thread> logins;
  std::atomic<int> busy{0};
  // Three at once: as many as the account allows before it blocks.
  for (int i = 0; i < 3; ++i) {
    // The threads only count the expected answers; the check follows after the join, on the test's
    // own thread.
    logins.emplace_back([&] {
      Reply r = Send("POST", "/api/auth/login", Creds("busy@example.com", kPassword));
      if (r.status == 503 && r.body["message"] == "服务器繁忙，请稍后重试") ++busy;
    });
  }
  for (auto& t : logins) t.join();
  // Set after the logins have been joined. Any earlier, a freed permit could let one of them
  // through and `busy` would fall short of 3.
  release = true;
  // The threads use locals by reference and must end before these go. Joining also makes sure the
  // permits are back before the last login.
  for (auto& t : holders) t.join();
  EXPECT_EQ(busy, 3);
  // Had the three refusals counted as failures, the account would be at its limit and this would
  // be 429.
  EXPECT_EQ(Send("POST", "/api/auth/login", Creds("busy@example.com", kPassword)).status, 200);
}

}  // namespace
}  // namespace lv::accounts

namespace lv::accounts {
namespace {

// The pages' forms posted by a browser that runs no script: a form body
// with the CSRF token as a field, never the header.
class AuthFormTest : public AuthControllerTest {
 protected:
  // The same token goes into the cookie and into the `csrf_token` field, as the page's own form
  // would send it; `csrf` is false so that the header is left out.
  Reply PostForm(const std::string& target,
                 const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::string& ip = "203.0.113.7") {
    std::string body = "csrf_token=" + ::lv::testing::kCsrfToken;
    for (const auto& [name, value] : fields) {
      // Names and values are both escaped, so a redirect such as `/posts?page=2`, or a value with
      // an ampersand, stays one field.
      body += "&" + http::QueryEscape(name) + "=" + http::QueryEscape(value);
    }
    return Do("POST", target, body,
              {.csrf = false,
               .ip = ip,
               .cookies = "qrn_csrf=" + ::lv::testing::kCsrfToken,
               .content_type = "application/x-www-form-urlencoded"});
  }

  // The page data of the last page rendered.
  json LastPage(const std::string& name) {
    EXPECT_FALSE(renderer_.calls.empty());
    // back() on an empty vector is undefined, so an empty object is returned instead. Looking up a
    // key in it gives null, and the caller's comparisons fail normally.
    if (renderer_.calls.empty()) return json::object();
    EXPECT_EQ(renderer_.calls.back().first, name);
    return renderer_.calls.back().second;
  }
};

TEST_F(AuthFormTest, RegisterFormSignsInAndGoesBackOrShowsTheRefusal) {
  Member("taken@example.com");
  // The e-mail must stay the first entry, since the loop below reads it back as `fields[0]`. A
  // browser sends nothing for an unticked box, so a missing `accept` stands for not agreeing.
  auto fields = [](const std::string& email, const std::string& confirm, bool accept) {
    std::vector<std::pair<std::string, std::string>> f = {
        {"email", email}, {"password", kPassword}, {"confirm_password", confirm}};
    if (accept) f.push_back({"accept", "true"});
    return f;
  };
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;
    int status;
    std::string error;
  } cases[] = {
      {"duplicate", fields("taken@example.com", kPassword, true), 409, "该邮箱已注册"},
      {"mismatch", fields("m@example.com", "other-pass", true), 400, "两次输入的密码不一致"},
      {"bad address", fields("nope", kPassword, true), 400, "请输入有效的邮箱地址"},
      {"guidelines not accepted", fields("g@example.com", kPassword, false), 400,
       "请先阅读并同意社区准则"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A separate address for each case keeps the registration limit out of the picture.
    Reply r = PostForm("/auth/register", c.fields, "192.0.2." + std::to_string(++n));
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    EXPECT_TRUE(r.sid_cookie.empty()) << c.name;
    // A refusal renders the form again under the error status, with one readable sentence and the
    // e-mail as it was typed.
    json page = LastPage("auth/register.html");
    EXPECT_EQ(page["FormError"], c.error) << c.name;
    EXPECT_EQ(page["FormEmail"], c.fields[0].second) << c.name;
  }

  auto ok = fields("New@Example.com", kPassword, true);
  ok.push_back({"redirect", "/posts?page=2"});
  ok.push_back({"remember_me", "true"});
  Reply r = PostForm("/auth/register", ok);
  // 303 makes the browser fetch the target with GET, so reloading the next page does not post the
  // form again.
  EXPECT_EQ(r.status, 303) << r.text;
  EXPECT_EQ(r.location, "/posts?page=2");
  EXPECT_NE(r.sid_cookie.find("Max-Age=2592000"), std::string::npos) << r.sid_cookie;
  // The same address in lower case is now taken, so the form did create the account and ignored
  // case in doing so.
  EXPECT_EQ(PostForm("/auth/register", fields("new@example.com", kPassword, true)).status, 409);
  EXPECT_EQ(LastPage("auth/register.html")["FormError"], "该邮箱已注册");
}

TEST_F(AuthFormTest, LoginFormSignsInOnlyToThisSiteAndKeepsTheAddressOnRefusal) {
  Member("a@example.com");
  // Both refused redirects start with a slash but would leave the site: browsers read two slashes
  // as the start of a host name, and treat a backslash there like a slash. Login still succeeds
  // and goes to the home page. The last case breaks two rules, and both sentences arrive in one
  // error text.
  struct Case {
    std::string name, email, password, redirect;
    int status;
    std::string location, error;
  } cases[] = {
      {"home", "a@example.com", kPassword, "", 303, "/", ""},
      {"back", "A@example.com", kPassword, "/posts/7#comments", 303, "/posts/7#comments", ""},
      {"foreign", "a@example.com", kPassword, "//evil.example/", 303, "/", ""},
      {"disguised", "a@example.com", kPassword, "/\\evil.example", 303, "/", ""},
      {"wrong", "a@example.com", "Wrong123", "/posts/7", 401, "", "邮箱或密码错误"},
      {"empty", "nope", "", "", 400, "", "请输入有效的邮箱地址；请输入密码"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Remembered so that a successful login can be shown to redirect without rendering a page.
    size_t rendered = renderer_.calls.size();
    Reply r = PostForm("/auth/login",
                       {{"email", c.email}, {"password", c.password}, {"redirect", c.redirect}},
                       "192.0.2." + std::to_string(++n));
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    EXPECT_EQ(r.location, c.location) << c.name;
    // A session is opened exactly in the cases without an error text.
    EXPECT_EQ(!r.sid_cookie.empty(), c.error.empty()) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(renderer_.calls.size(), rendered) << c.name;
      continue;
    }
    json page = LastPage("auth/login.html");
    EXPECT_EQ(page["FormError"], c.error) << c.name;
    EXPECT_EQ(page["FormEmail"], c.email) << c.name;
    // The target goes back into the form unchanged, so a second try with the right password can
    // still lead there.
    EXPECT_EQ(page["RedirectTo"], c.redirect) << c.name;
  }

  // The token must come with the form: the cookie alone is refused.
  Reply forged =
      Do("POST", "/auth/login", "email=a%40example.com&password=" + std::string(kPassword),
         {.csrf = false,
          .cookies = "qrn_csrf=" + ::lv::testing::kCsrfToken,
          .content_type = "application/x-www-form-urlencoded"});
  // The password is correct and the cookie is present, so the missing field alone causes the 403,
  // and no session is opened.
  EXPECT_EQ(forged.status, 403);
  EXPECT_TRUE(forged.sid_cookie.empty());
}

TEST_F(AuthFormTest, LoginFormOffersTheRestoreOfAnAccountBeingDeleted) {
  Member("gone@example.com", "deleted");
  // The first post changes nothing: the page comes back with 200, no cookie, and `ConfirmRestore`
  // set so that the form can ask.
  Reply first = PostForm("/auth/login", {{"email", "gone@example.com"}, {"password", kPassword}});
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.sid_cookie.empty());
  json page = LastPage("auth/login.html");
  EXPECT_EQ(page["ConfirmRestore"], true);
  EXPECT_EQ(page["FormError"], "你的账号正在注销中，登录将撤销注销并恢复账号");

  // There is no session between the two posts, so the credentials are sent again. The extra
  // `restore` field makes the same route restore the account and log in at once.
  Reply restored = PostForm(
      "/auth/login", {{"email", "gone@example.com"}, {"password", kPassword}, {"restore", "true"}});
  EXPECT_EQ(restored.status, 303) << restored.text;
  EXPECT_EQ(restored.location, "/");
  EXPECT_FALSE(restored.sid_cookie.empty());
}

}  // namespace
}  // namespace lv::accounts
