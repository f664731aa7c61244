// The guards through the real router and middleware chain, over a real
// database: global guard order, authentication, CSRF, banned members,
// maintenance, roles, security headers, and what reaches the log.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "base/log.h"
#include "common/context_keys.h"
#include "common/site_info.h"
#include "config/site_settings.h"
#include "db/health.h"
#include "db/migrate.h"
#include "db/pool.h"
#include "http/answer.h"
#include "db/schema.h"
#include "features/accounts/user_repo.h"
#include "http/router.h"
#include "http/server.h"
#include "middleware/auth.h"
#include "middleware/availability.h"
#include "middleware/csrf.h"
#include "middleware/rate_limiter.h"
#include "middleware/security_headers.h"
#include "model/roles.h"
#include "session/manager.h"
#include "session/memory_store.h"
#include "support/roles.h"
#include "support/test_db.h"

namespace lv::middleware {
namespace {

using nlohmann::json;

// Counts check-ins and raises experience by 10 on the first of the day.
class FakeCheckIner : public DailyCheckIn {
 public:
  // insert().second is true only the first time a uid is seen. No date is kept, so a member stays
  // checked in for the life of the fake: the first call gives 10, and every later one returns 10
  // again with first = false.
  Result<Outcome> CheckIn(std::uint64_t uid) override {
    ++calls;
    bool first = checked_.insert(uid).second;
    exp_[uid] += first ? 10 : 0;
    return Outcome{first, exp_[uid], false};
  }
  // Counts calls, not successful check-ins, so a test can tell "not asked" from "asked and already
  // done".
  int calls = 0;

 private:
  std::set<std::uint64_t> checked_;
  std::map<std::uint64_t, std::int64_t> exp_;
};

// Keeps the context next to copies of the answer, so a test can still read bag values, such as the
// site name, after a guard has ended the request.
struct Reply {
  int status = 0;
  std::string body;
  http::Response response;
  http::Context ctx;

  // With exceptions switched off, a body that is not JSON gives a discarded value instead of
  // throwing, and comparing it with the expected object fails the test normally.
  json Json() const { return json::parse(body, nullptr, false); }
  std::string Header(std::string_view name) const { return std::string(response.Header(name)); }
  // Set-Cookie may occur several times in one answer, so the values are collected in header order
  // instead of looking up a single one.
  std::vector<std::string> SetCookies() const {
    std::vector<std::string> out;
    for (const auto& h : response.headers) {
      if (http::EqualsIgnoreCase(h.name, "Set-Cookie")) out.push_back(h.value);
    }
    return out;
  }
};

class GuardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed. Lines are copied because the view is only an argument of the call.
    log::SetSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(log_mu_);
      log_.emplace_back(line);
    });
    // The tables are created before anything is built on the pool. A fatal failure here also keeps
    // googletest from running the test body.
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    settings_ = std::move(config::SiteSettings::New(db_.pool()).value());
    // Release mode is what puts the Secure flag on the CSRF cookie; one test switches to debug to
    // see it disappear.
    cfg_.server.mode = "release";
    cfg_.session.idle_timeout = 30;
    cfg_.session.remember_timeout = 43200;
    ::lv::testing::UseStandardRoles();
    db::SetDBHealthyForTesting(true);

    // Each object is built on the ones before it: the manager on the store and the repository, the
    // auth guard on the manager. BuildRoutes comes last because it dereferences the guards and the
    // limiter.
    users_ = std::make_unique<accounts::UserRepo>(db_.pool());
    store_ = std::make_unique<session::MemoryStore>(session::TimeoutsFrom(cfg_), clock_);
    sessions_ = std::make_unique<session::Manager>(*store_, *users_, cfg_, clock_);
    auth_ = std::make_unique<AuthMiddleware>(cfg_, *sessions_, *settings_);
    auth_->SetDailyCheckIn(&checkin_);
    maintenance_ = std::make_unique<MaintenanceMiddleware>(*settings_, *sessions_);
    limiter_ = std::make_unique<RateLimiter>(clock_);
    BuildRoutes();
  }

  void TearDown() override {
    // The health flag lives outside the fixture, so a test that set it to false would otherwise
    // leave the database "down" for whatever runs next in the process.
    db::SetDBHealthyForTesting(true);
    log::SetSinkForTesting(nullptr);
  }

  // A handler that answers with what the guards put into the context.
  static http::Handler Echo() {
    // The fallbacks make absence visible: uid 0 means that no member was recognised, and exp -1
    // that no guard set an experience value.
    return [](http::Context& c) {
      json out = {{"uid", c.GetAs<std::uint64_t>(common::kUID).value_or(0)},
                  {"role", c.GetString(common::kRole)},
                  {"exp", c.GetAs<std::int64_t>(common::kExp).value_or(-1)},
                  {"csrf", c.GetString(common::kCSRFToken)},
                  {"nonce", c.GetString(common::kCSPNonce)},
                  {"site", c.GetString(common::kSiteName)}};
      c.JSON(200, out);
    };
  }

  void BuildRoutes() {
    // The order is part of what is tested. Headers come first so that even refusals carry them,
    // then the site values that an error page may use, then the database check that can end the
    // request.
    router_.Use({SecurityHeaders(), common::InjectSiteInfo(*settings_), DBHealthGuard()});
    // Comes after the database check, so an outage is answered 503 even while maintenance is on.
    router_.Use({maintenance_->Handler()});

    // Optional identifies a member without refusing anyone. The nested studio group adds Required
    // after these guards, so both run for its pages.
    auto pages = router_.Group("/", {auth_->Optional(), CSRF(), SetCSRFTokenGuard(cfg_)});
    pages.GET("/posts", {Echo()});
    pages.GET("/auth/login", {Echo()});
    pages.GET("/auth/register", {Echo()});
    auto studio = pages.Group("/studio", {auth_->Required()});
    studio.GET("/write", {Echo()});

    // Shares the "/api" prefix with the member group below but has no session guard, since login
    // must be reachable without one. Guards belong to the group object, not to the path prefix.
    auto api_public = router_.Group("/api", {CSRF()});
    api_public.POST("/auth/login", {Echo()});
    api_public.GET("/posts", {Echo()});

    // The session is resolved before the ban is checked, and the ban before the token, so a banned
    // writer is told about the ban and not about CSRF.
    auto member =
        router_.Group("/api", {auth_->Required(), AuthMiddleware::BannedWriteGuard(), CSRF()});
    member.GET("/settings/sessions", {Echo()});
    member.POST("/posts/:id/like", {Echo()});
    member.PUT("/settings/password", {SensitiveRateLimit(*limiter_), Echo()});

    // Page guards refuse with a redirect, where the API group below answers 403 in JSON.
    // Moderators may enter the area; "/users" adds a stricter role check of its own before the
    // page runs.
    auto admin_pages = router_.Group("/admin", {auth_->AdminAuth(), RequirePageRole("moderator"),
                                                CSRF(), SetCSRFTokenGuard(cfg_)});
    admin_pages.GET("/", {Echo()});
    admin_pages.GET("/users", {RequirePageRole("admin"), Echo()});

    auto admin_api = router_.Group("/api/admin", {auth_->Required(), RequireMinRole("admin"),
                                                  AuthMiddleware::BannedWriteGuard(), CSRF()});
    admin_api.GET("/users", {Echo()});
  }

  // The running number keeps email and username different for each account in a test. The password
  // hash is a dummy, because sessions are made directly and no password is ever checked.
  std::uint64_t CreateUser(const std::string& role, const std::string& status = "active") {
    int n = ++user_seq_;
    auto row = db_.pool().ExecOne(
        "INSERT INTO users (email, password_hash, username, role, status, created_at, updated_at) "
        "VALUES ($1, 'x', $2, $3, $4, now(), now()) RETURNING id",
        db::Args("u" + std::to_string(n) + "@example.com", "user" + std::to_string(n), role,
                 status));
    return row.value()[0].as<std::uint64_t>();
  }

  // Creates the session through the manager and returns its id for the cookie, bypassing the login
  // route and its CSRF check.
  std::string Login(std::uint64_t uid, bool remember = false) {
    model::User u = users_->FindByIDForAuth(uid).value();
    return sessions_->Create(u, remember, "10.0.0.1", "test-agent").value();
  }

  Reply Send(const std::string& method, const std::string& target,
             std::vector<http::HeaderField> headers = {}, std::string body = "") {
    http::Request req;
    req.method = method;
    req.target = target;
    EXPECT_TRUE(http::SplitTarget(target, &req.path, &req.raw_query));
    req.headers = std::move(headers);
    req.body = std::move(body);
    // The address is the same for every request, so the rate limiter counts them all against one
    // client.
    req.remote_addr = "203.0.113.7";
    http::Context ctx(std::move(req));
    http::HandleRequest(router_, ctx);
    // Elements of a braced list are evaluated left to right, so the status, body and response are
    // copied before the context is moved into the last member. Moving it earlier would leave the
    // copies reading a moved-from object.
    return Reply{ctx.response().status, ctx.response().body, ctx.response(), std::move(ctx)};
  }

  // Cookie header for a session and a CSRF token.
  static http::HeaderField Cookies(const std::string& sid, const std::string& csrf = "") {
    // Empty parts are left out and two parts are joined by "; ", giving "qrn_sid=S; qrn_csrf=T".
    // With both empty, the header is still sent, with an empty value.
    std::string v;
    if (!sid.empty()) v += "qrn_sid=" + sid;
    if (!csrf.empty()) v += (v.empty() ? "" : "; ") + std::string("qrn_csrf=") + csrf;
    return {"Cookie", v};
  }

  // Returns a copy made under the lock, so callers can walk the lines while others may still be
  // logged.
  std::vector<std::string> Logged() {
    std::lock_guard lock(log_mu_);
    return log_;
  }

  // Members are destroyed in reverse order of declaration, so the database declared first outlives
  // the settings, repository and sessions that use its pool.
  testing::TestDatabase db_;
  config::Config cfg_;
  std::unique_ptr<config::SiteSettings> settings_;
  // Shared by the store, the manager and the limiter. Time moves only through Advance, so idle
  // timeouts are tested without sleeping and a limiter window cannot run out during a test.
  ManualClock clock_;
  std::unique_ptr<accounts::UserRepo> users_;
  std::unique_ptr<session::MemoryStore> store_;
  std::unique_ptr<session::Manager> sessions_;
  std::unique_ptr<AuthMiddleware> auth_;
  std::unique_ptr<MaintenanceMiddleware> maintenance_;
  std::unique_ptr<RateLimiter> limiter_;
  FakeCheckIner checkin_;
  http::Router router_;
  int user_seq_ = 0;
  std::mutex log_mu_;
  std::vector<std::string> log_;
};

// Has the shape of an issued token, 64 lower-case hex digits, so cases fail for the reason they
// name and not for the format.
const std::string kToken(64, 'a');

TEST_F(GuardsTest, SecurityHeadersOnEveryAnswerWithAFreshNonce) {
  std::set<std::string> nonces;
  // "/posts" is asked twice to show that the nonce changes per answer and not per path. The
  // unknown path shows that the 404 passes the global guards as well.
  for (const char* target : {"/posts", "/posts", "/nothing-here", "/api/posts"}) {
    Reply r = Send("GET", target);
    std::string csp = r.Header("Content-Security-Policy");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        csp, m, std::regex("script-src 'self' 'nonce-([^']+)'; style-src 'self' 'nonce-([^']+)'")))
        << target << ": " << csp;
    // No page needs eval or inline code without the nonce.
    EXPECT_EQ(csp.find("unsafe-"), std::string::npos) << csp;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_EQ(m[1].str().size(), 24u);
    nonces.insert(m[1]);
    // Only successful answers come from Echo; the 404 is plain text and has no nonce field to
    // compare.
    if (r.status == 200) {
      EXPECT_EQ(r.Json()["nonce"], m[1].str());
    }
    EXPECT_EQ(r.Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.Header("Referrer-Policy"), "strict-origin-when-cross-origin");
    EXPECT_EQ(r.Header("Strict-Transport-Security"),
              "max-age=31536000; includeSubDomains; preload");
  }
  EXPECT_EQ(nonces.size(), 4u);
  Reply missing = Send("GET", "/nothing-here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found");
}

TEST_F(GuardsTest, DatabaseDownAnswers503BeforeMaintenanceAndAuth) {
  // Maintenance is switched on as well, so the 503 below can only appear if the database check
  // answers first; otherwise "/posts" would be redirected to the login page.
  ASSERT_TRUE(settings_->SetBool("maintenance.enabled", true));
  db::SetDBHealthyForTesting(false);
  Reply api = Send("GET", "/api/posts");
  EXPECT_EQ(api.status, 503);
  EXPECT_EQ(api.Json(), json({{"success", false}, {"message", "服务暂时不可用，请稍后重试"}}));
  Reply page = Send("GET", "/posts");
  EXPECT_EQ(page.status, 503);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("数据库连接异常，请稍后刷新页面重试"), std::string::npos);
  EXPECT_FALSE(page.Header("Content-Security-Policy").empty());  // headers ran first
  EXPECT_EQ(page.ctx.GetString(common::kSiteName), "Tessel");    // then site values
  // Styled within the policy: one <style> with the answer's nonce, no style="".
  std::smatch m;
  std::string csp = page.Header("Content-Security-Policy");
  ASSERT_TRUE(std::regex_search(csp, m, std::regex("style-src 'self' 'nonce-([^']+)'"))) << csp;
  EXPECT_NE(page.body.find("<style nonce=\"" + m[1].str() + "\">"), std::string::npos);
  EXPECT_EQ(page.body.find("style=\""), std::string::npos);
}

TEST_F(GuardsTest, AFailureAnsweredWhileThePoolIsFullBecomes503) {
  // One connection and a wait of 50 ms: while the other thread holds the connection, a query here
  // fails quickly instead of blocking the test.
  auto pool = db::Pool::Open(db_.dsn(), {.size = 1, .wait = std::chrono::milliseconds(50)}).value();
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    (void)pool->Transaction([&](db::Querier&) -> Result<void> {
      // Set inside the transaction, so the main thread continues only once the sole connection is
      // really taken.
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return {};
    });
  });
  while (!holding) std::this_thread::yield();
  // A read that reports any failure as "not found", as a careless one would.
  http::Handler read = [&](http::Context& c) {
    // The handler says 404 for any failure. What the client should see is 503 with Retry-After,
    // because the query failed for want of a connection and the post may well exist.
    if (!pool->Exec("SELECT 1")) return http::AbortWithError(c, 404, "帖子不存在");
    c.String(200, "ok");
  };
  router_.GET("/api/read", {read});
  router_.GET("/read", {read});
  router_.GET("/api/gone", {[](http::Context& c) { http::AbortWithError(c, 404, "帖子不存在"); }});

  // Until the thread is joined only EXPECT is used. A fatal ASSERT would return from the test and
  // destroy a joinable std::thread, which terminates the process.
  Reply api = Send("GET", "/api/read");
  EXPECT_EQ(api.status, 503);
  EXPECT_EQ(api.Json(), json({{"success", false}, {"message", "服务器繁忙，请稍后重试"}}));
  EXPECT_EQ(api.Header("Retry-After"), "1");
  Reply page = Send("GET", "/read");
  EXPECT_EQ(page.status, 503);
  EXPECT_NE(page.body.find("服务器繁忙"), std::string::npos);
  EXPECT_FALSE(page.Header("Content-Security-Policy").empty());
  // A real "not found" met no full pool: it stays what it is.
  EXPECT_EQ(Send("GET", "/api/gone").status, 404);

  release = true;
  // After the join the transaction has ended and its connection is free, so the same route must
  // answer 200 again.
  holder.join();
  EXPECT_EQ(Send("GET", "/api/read").status, 200);
}

TEST_F(GuardsTest, MissingOrBadSessionIs401ForApiAndLoginRedirectForPages) {
  std::uint64_t uid = CreateUser("user");
  std::string sid = Login(uid);
  std::string expired_sid = Login(uid);
  clock_.Advance(std::chrono::minutes(20));
  // Validating counts as use. At minute 40 this session has been idle for 20 minutes and stays
  // valid, while the other has been idle since minute 0.
  ASSERT_TRUE(sessions_->Validate(sid));     // keeps `sid` alive
  clock_.Advance(std::chrono::minutes(20));  // `expired_sid` idle for 40 > 30 minutes

  // Covers no id, a malformed one, a well-shaped but unknown one, an expired one, one cut by the
  // cookie separator, and one far too long. All must get the same answer, so the reply does not
  // reveal which case applied.
  for (const std::string& cookie : {std::string(), std::string("nope"), std::string(64, 'f'),
                                    expired_sid, std::string("x;y"), std::string(5000, 'a')}) {
    Reply api = Send("GET", "/api/settings/sessions", {Cookies(cookie)});
    EXPECT_EQ(api.status, 401) << cookie.substr(0, 16);
    EXPECT_EQ(api.Json(), json({{"success", false}, {"message", "登录已过期，请重新登录"}}));
    ASSERT_FALSE(api.SetCookies().empty());
    EXPECT_EQ(api.SetCookies()[0], "qrn_sid=; Path=/; Max-Age=0; HttpOnly");

    Reply page = Send("GET", "/studio/write?id=5", {Cookies(cookie)});
    EXPECT_EQ(page.status, 302);
    // The whole target, query included, is escaped into a single parameter. Left bare, its "?" and
    // "=" would mix with the login page's own query.
    EXPECT_EQ(page.Header("Location"), "/auth/login?redirect=%2Fstudio%2Fwrite%3Fid%3D5");

    // Optional never refuses: the page renders anonymously.
    Reply open = Send("GET", "/posts", {Cookies(cookie)});
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.Json()["uid"], 0);
  }
  Reply ok = Send("GET", "/api/settings/sessions", {Cookies(sid)});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.Json()["uid"], uid);
}

// The token in the cookie must be repeated in the header or in a form field. The session is valid
// in every case, so a 401 cannot hide the CSRF result.
TEST_F(GuardsTest, CsrfDoubleSubmit) {
  std::uint64_t uid = CreateUser("user");
  std::string sid = Login(uid);
  struct Case {
    std::string name;
    std::vector<http::HeaderField> headers;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"no cookie", {Cookies(sid), {"X-CSRF-Token", kToken}}, "", 403, "CSRF 验证失败"},
      {"no token", {Cookies(sid, kToken)}, "", 403, "CSRF 验证失败：缺少令牌"},
      {"mismatch",
       {Cookies(sid, kToken), {"X-CSRF-Token", std::string(64, 'b')}},
       "",
       403,
       "CSRF 验证失败"},
      {"length differs",
       {Cookies(sid, kToken), {"X-CSRF-Token", kToken + "a"}},
       "",
       403,
       "CSRF 验证失败"},
      {"header", {Cookies(sid, kToken), {"X-CSRF-Token", kToken}}, "", 200, ""},
      {"form field",
       {Cookies(sid, kToken), {"Content-Type", "application/x-www-form-urlencoded"}},
       "a=1&csrf_token=" + kToken,
       200,
       ""},
      {"multipart field",
       {Cookies(sid, kToken), {"Content-Type", "multipart/form-data; boundary=XyZ"}},
       "--XyZ\r\nContent-Disposition: form-data; name=\"csrf_token\"\r\n\r\n" + kToken +
           "\r\n--XyZ--\r\n",
       200,
       ""},
  };
  for (const auto& tc : cases) {
    Reply r = Send("POST", "/api/posts/1/like", tc.headers, tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.name;
    if (tc.status == 403) {
      EXPECT_EQ(r.Json(), json({{"success", false}, {"message", tc.message}})) << tc.name;
    }
  }
  // The public login API is checked too, before its handler; reads are not.
  EXPECT_EQ(Send("POST", "/api/auth/login", {}, "{}").status, 403);
  EXPECT_EQ(Send("GET", "/api/posts").status, 200);

  bool mismatch_logged = false;
  for (const auto& line : Logged()) {
    // This line stems from the "length differs" case: 64 characters in the cookie against 65 in
    // the header. Only the lengths are logged, not the tokens.
    if (line.find("[CSRF] MISMATCH | path=\"/api/posts/1/like\" | cookie_len=64 | header_len=65") !=
        std::string::npos) {
      mismatch_logged = true;
    }
  }
  EXPECT_TRUE(mismatch_logged);
}

TEST_F(GuardsTest, CsrfCookieIssuedOnceAndReused) {
  Reply first = Send("GET", "/posts");
  ASSERT_EQ(first.SetCookies().size(), 1u);
  std::smatch m;
  // Kept in a named string because the match results hold iterators into it; they would dangle if
  // it were a temporary.
  std::string set_cookie = first.SetCookies()[0];
  // regex_match must cover the whole value, so any extra attribute fails the test. HttpOnly is
  // absent, which lets page scripts read the token and send it back.
  ASSERT_TRUE(std::regex_match(
      set_cookie, m,
      std::regex("qrn_csrf=([0-9a-f]{64}); Path=/; Max-Age=2592000; Secure; SameSite=Strict")))
      << set_cookie;
  EXPECT_EQ(first.Json()["csrf"], m[1].str());

  Reply second = Send("GET", "/posts", {Cookies("", m[1])});
  EXPECT_TRUE(second.SetCookies().empty());
  EXPECT_EQ(second.Json()["csrf"], m[1].str());

  // Changed after the routes were built: the guard has to consult this same configuration on each
  // request for the flag to vanish.
  cfg_.server.mode = "debug";  // plain-HTTP development: no Secure flag
  Reply debug = Send("GET", "/posts");
  ASSERT_EQ(debug.SetCookies().size(), 1u);
  EXPECT_EQ(debug.SetCookies()[0].find("Secure"), std::string::npos);
}

TEST_F(GuardsTest, BannedMemberReadsButCannotWriteAndGetsNoCheckIn) {
  std::uint64_t uid = CreateUser("user", "banned");
  std::string sid = Login(uid);
  EXPECT_EQ(Send("GET", "/api/settings/sessions", {Cookies(sid)}).status, 200);
  EXPECT_EQ(Send("GET", "/posts", {Cookies(sid)}).status, 200);
  // The CSRF token is valid here, so only the ban can explain the 403.
  Reply write = Send("POST", "/api/posts/1/like", {Cookies(sid, kToken), {"X-CSRF-Token", kToken}});
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.Json(), json({{"success", false}, {"message", "账号已被封禁，无法执行此操作"}}));
  // Even the two permitted reads did not ask for a check-in.
  EXPECT_EQ(checkin_.calls, 0);

  // A locked account is not banned: writes pass this guard.
  std::string locked = Login(CreateUser("user", "locked"));
  EXPECT_EQ(
      Send("POST", "/api/posts/1/like", {Cookies(locked, kToken), {"X-CSRF-Token", kToken}}).status,
      200);
}

TEST_F(GuardsTest, AutomaticCheckInRaisesExperienceOncePerDay) {
  std::uint64_t uid = CreateUser("user");
  std::string sid = Login(uid);
  Reply first = Send("GET", "/posts", {Cookies(sid)});
  EXPECT_EQ(first.Json()["exp"], 10);
  // The new experience is also written to the stored session, not just to this request's context.
  EXPECT_EQ(store_->Get(sid).value()->Exp, 10);
  Reply second = Send("GET", "/api/settings/sessions", {Cookies(sid)});
  // The guard asks on both requests, through Optional and then Required. The second call raises
  // nothing, so the value stays at 10.
  EXPECT_EQ(checkin_.calls, 2);
  EXPECT_EQ(second.Json()["exp"], 10);
}

TEST_F(GuardsTest, RolesAreReadFreshOnEveryRequest) {
  std::uint64_t uid = CreateUser("moderator");
  std::string sid = Login(uid);
  Reply denied = Send("GET", "/api/admin/users", {Cookies(sid)});
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.Json(), json({{"success", false}, {"message", "权限不足"}}));

  Reply page_denied = Send("GET", "/admin/users", {Cookies(sid)});
  EXPECT_EQ(page_denied.status, 302);
  EXPECT_EQ(page_denied.Header("Location"), "/");
  EXPECT_TRUE(page_denied.body.empty());  // the page never ran
  EXPECT_EQ(Send("GET", "/admin/", {Cookies(sid)}).status, 200);

  // Changes only the database row. The same session id is admitted right afterwards, so the role
  // cannot come from a copy made at login.
  ASSERT_TRUE(db_.pool().Exec("UPDATE users SET role = 'admin' WHERE id = $1", db::Args(uid)));
  EXPECT_EQ(Send("GET", "/api/admin/users", {Cookies(sid)}).status, 200);
  EXPECT_EQ(Send("GET", "/admin/users", {Cookies(sid)}).status, 200);
}

TEST_F(GuardsTest, BackOfficePagesSendVisitorsHome) {
  Reply r = Send("GET", "/admin/", {Cookies(std::string(64, 'e'))});
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.Header("Location"), "/");
  EXPECT_EQ(r.SetCookies()[0], "qrn_sid=; Path=/; Max-Age=0; HttpOnly");
  // The slash redirect runs before the guards, so even a visitor without a session is first sent
  // to "/admin/" and not to "/".
  EXPECT_EQ(Send("GET", "/admin").Header("Location"), "/admin/");  // trailing slash first
}

TEST_F(GuardsTest, MaintenanceLetsOnlyOwnersAndTheWhitelistThrough) {
  ASSERT_TRUE(settings_->SetBool("maintenance.enabled", true));
  // Despite the variable's name this account is an admin: the second-highest role used here is
  // still shut out, and only the owner passes.
  std::string member = Login(CreateUser("admin"));
  std::string owner = Login(CreateUser("owner"));

  // The static file and the icon have no route in this fixture and end as 404, so the check is
  // only that maintenance does not redirect them.
  for (const char* open : {"/auth/login", "/static/app.js", "/favicon.ico"}) {
    EXPECT_NE(Send("GET", open).status, 302) << open;
  }
  EXPECT_EQ(Send("POST", "/api/auth/login", {Cookies("", kToken), {"X-CSRF-Token", kToken}}).status,
            200);

  Reply reg = Send("GET", "/auth/register");
  EXPECT_EQ(reg.status, 302);
  EXPECT_EQ(reg.Header("Location"), "/auth/login?redirect=%2Fauth%2Fregister");
  Reply api = Send("GET", "/api/settings/sessions", {Cookies(member)});
  EXPECT_EQ(api.status, 403);
  EXPECT_EQ(api.Json(), json({{"success", false}, {"message", "社区正在维护中，仅站长可访问"}}));
  EXPECT_EQ(Send("GET", "/admin/", {Cookies(member)}).status, 302);

  for (const char* target : {"/posts", "/auth/register", "/admin/", "/api/settings/sessions"}) {
    EXPECT_EQ(Send("GET", target, {Cookies(owner)}).status, 200) << target;
  }
}

TEST_F(GuardsTest, SensitiveOperationsAreLimitedPerAddress) {
  std::string sid = Login(CreateUser("user"));
  std::vector<http::HeaderField> headers = {Cookies(sid, kToken), {"X-CSRF-Token", kToken}};
  // The clock stands still, so all six requests fall into one window: five pass and the sixth is
  // refused. The refusal puts its text under "error", where the other guards tested here use
  // "message".
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Send("PUT", "/api/settings/password", headers).status, 200);
  Reply sixth = Send("PUT", "/api/settings/password", headers);
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.Json(), json({{"success", false}, {"error", "请求过于频繁，请稍后重试"}}));
}

TEST_F(GuardsTest, NoLogLineCarriesAFullSessionIdOrToken) {
  std::string admin = Login(CreateUser("admin"));
  std::string gone_uid_sid = Login(CreateUser("user"));
  // Marks the member as deleted while the session still exists, to reach the path where a valid id
  // leads to no account. The admin's row is untouched.
  ASSERT_TRUE(db_.pool().Exec("UPDATE users SET deleted_at = now() WHERE role = 'user'"));
  Send("GET", "/admin/", {Cookies(admin)});
  Send("GET", "/api/settings/sessions", {Cookies(gone_uid_sid)});
  Send("POST", "/api/posts/1/like",
       {Cookies(admin, kToken), {"X-CSRF-Token", std::string(64, 'c')}});
  Reply page = Send("GET", "/posts");
  std::string issued = page.Json()["csrf"];

  std::vector<std::string> lines = Logged();
  // Without this, the loop would pass on an empty log and prove nothing.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    // Searches for the complete values only, so a shortened id in a log line is allowed. Both
    // sides of the token mismatch and a freshly issued token are included.
    for (const std::string& secret : {admin, gone_uid_sid, kToken, std::string(64, 'c'), issued}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace lv::middleware
