// Router semantics through Dispatch: matching, parameters, guards, the
// trailing-slash redirects and the 404 that runs after the global guards.
#include "http/router.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "http/server.h"

namespace lv::http {
namespace {

// Builds a context in memory, without a socket. SplitTarget cuts the target into path and raw
// query, so "/admin?tab=2" is routed as "/admin" with "tab=2" kept aside. The check is EXPECT
// because ASSERT expands to a plain return, which does not compile in a function that returns a
// value.
Context MakeContext(std::string method, std::string target) {
  Request req;
  req.method = std::move(method);
  req.target = target;
  EXPECT_TRUE(SplitTarget(target, &req.path, &req.raw_query));
  return Context(std::move(req));
}

// The handler captures its own copy of the text, since it runs long after this call has returned.
Handler Say(std::string text) {
  return [text](Context& c) { c.String(200, text); };
}

// Appends `mark` to the bag value "trace", to see which guards ran.
Handler Trace(std::string mark) {
  // A missing "trace" reads as empty text, so the first guard starts the value and later ones
  // append: guards "1" and "2" leave "12", which records both who ran and in which order.
  return [mark](Context& c) { c.Set("trace", c.GetString("trace") + mark); };
}

class RouterTest : public ::testing::Test {
 protected:
  // Runs the request through the whole chain and hands the context back, so a test can inspect the
  // bag as well as the response. Routes and guards must be registered before the call.
  Context Send(const std::string& method, const std::string& target) {
    Context ctx = MakeContext(method, target);
    HandleRequest(router_, ctx);
    return ctx;
  }
  // googletest builds a new fixture for each test, so routes and guards registered in one test do
  // not reach another.
  Router router_;
};

TEST_F(RouterTest, MatchesStaticParamAndCatchAllRoutes) {
  // "/posts/upload-image" also fits "/posts/:id"; the first case below shows that the static
  // segment wins.
  router_.GET("/posts/upload-image", {Say("upload")});
  router_.GET("/posts/:id",
              {[](Context& c) { c.String(200, "post " + std::string(c.Param("id"))); }});
  router_.GET("/posts/:id/comments/:root_id/replies", {[](Context& c) {
                c.String(200, std::string(c.Param("id")) + "/" + std::string(c.Param("root_id")));
              }});
  // The catch-all value keeps its leading slash: "/files/css/a.css" gives "/css/a.css", and
  // "/files/" still matches and gives "/".
  router_.GET("/files/*filepath",
              {[](Context& c) { c.String(200, std::string(c.Param("filepath"))); }});

  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/posts/upload-image", 200, "upload"},
      {"/posts/12", 200, "post 12"},
      {"/posts/%E4%B8%AD%20x", 200, "post 中 x"},  // decoded before handlers see it
      {"/posts/5/comments/9/replies", 200, "5/9"},
      {"/files/css/a.css", 200, "/css/a.css"},
      {"/files/", 200, "/"},
      {"/posts/5/comments", 404, "404 page not found"},
      {"/nothing", 404, "404 page not found"},
  };
  for (const auto& tc : cases) {
    Context ctx = Send("GET", tc.target);
    EXPECT_EQ(ctx.response().status, tc.status) << tc.target;
    EXPECT_EQ(ctx.response().body, tc.body) << tc.target;
  }
}

TEST_F(RouterTest, OtherMethodIsNotFoundNever405) {
  // The path is known for two methods, yet PATCH gets the ordinary 404 text. The PUT at the end
  // shows that the second method on the same pattern was not lost.
  router_.GET("/api/folders/:id", {Say("get")});
  router_.PUT("/api/folders/:id", {Say("put")});
  Context ctx = Send("PATCH", "/api/folders/1");
  EXPECT_EQ(ctx.response().status, 404);
  EXPECT_EQ(ctx.response().body, "404 page not found");
  EXPECT_EQ(Send("PUT", "/api/folders/1").response().body, "put");
}

// HEAD falls back to the GET route, including its parameters, catch-all and slash redirect, while
// a path that has only POST stays 404. The response object keeps the handler's text even for HEAD,
// so the bodies can be compared here.
TEST_F(RouterTest, HeadIsAnsweredWhereverGetIs) {
  router_.Use({Trace("g")});
  router_.GET("/posts/:id", {Say("post")});
  router_.GET("/static/*filepath", {Say("file")});
  router_.GET("/admin/", {Say("home")});
  // Registered before the GET on the same path: an explicit HEAD route is preferred, and the later
  // GET does not replace it.
  router_.HEAD("/own", {Say("own head")});
  router_.GET("/own", {Say("own get")});
  router_.POST("/api/items", {Say("created")});

  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/posts/7", 200, "post"},           {"/static/css/a.css", 200, "file"},
      {"/own", 200, "own head"},           {"/admin", 301, ""},
      {"/api/items", 404, "404 page not found"},
  };
  for (const auto& tc : cases) {
    Context ctx = Send("HEAD", tc.target);
    EXPECT_EQ(ctx.response().status, tc.status) << tc.target;
    EXPECT_EQ(ctx.response().body, tc.body) << tc.target;
  }
  EXPECT_EQ(Send("HEAD", "/posts/7").GetString("trace"), "g");  // with the GET route's guards
}

// The slash is added or removed, whichever leads to a registered route, and the query is carried
// over. GET answers 301; POST answers 307, which obliges the client to repeat the method and body.
TEST_F(RouterTest, TrailingSlashRedirectsBeforeAnyGuard) {
  router_.Use({Trace("g")});
  router_.GET("/admin/", {Say("home")});
  router_.POST("/api/items", {Say("created")});

  struct Case {
    std::string method, target;
    int status;
    std::string location;
  } cases[] = {
      {"GET", "/admin", 301, "/admin/"},
      {"POST", "/api/items/", 307, "/api/items"},
      {"GET", "/admin?tab=2", 301, "/admin/?tab=2"},
  };
  for (const auto& tc : cases) {
    Context ctx = Send(tc.method, tc.target);
    EXPECT_EQ(ctx.response().status, tc.status) << tc.target;
    EXPECT_EQ(ctx.response().Header("Location"), tc.location) << tc.target;
    // Get returns null only if the key was never set, a stricter check than comparing GetString
    // with empty text.
    EXPECT_EQ(ctx.Get("trace"), nullptr) << "guards ran for " << tc.target;
  }
}

TEST_F(RouterTest, RedirectNeverLeavesTheSite) {
  // Only a route with an empty first segment can produce such a path; the
  // Location must still name this site.
  router_.GET("//evil.example/", {Say("x")});
  // A Location of "//evil.example/" would be read by browsers as a host name, because two leading
  // slashes start an authority. The expected value has them reduced to one, which makes it a path.
  Context ctx = Send("GET", "//evil.example");
  EXPECT_EQ(ctx.response().status, 301);
  EXPECT_EQ(ctx.response().Header("Location"), "/evil.example/");
}

TEST_F(RouterTest, GuardsApplyToLaterRoutesAndToNotFound) {
  // A route takes the guards present when it is registered, so this one runs none. The 404 has no
  // registration moment and runs the global guards.
  router_.GET("/early", {Say("early")});
  router_.Use({Trace("1"), Trace("2")});
  router_.GET("/late", {Say("late")});

  EXPECT_EQ(Send("GET", "/early").Get("trace"), nullptr);
  EXPECT_EQ(Send("GET", "/late").GetString("trace"), "12");
  Context missing = Send("GET", "/missing");
  EXPECT_EQ(missing.GetString("trace"), "12");
  EXPECT_EQ(missing.response().status, 404);
}

TEST_F(RouterTest, GroupsRunGuardsInOrderAndAbortStopsTheChain) {
  router_.Use({Trace("g")});
  auto api = router_.Group("/api", {Trace("a")});
  // The mark "m" is set before the guard that may deny, so a refused request still shows "gam".
  // The missing "h" proves that the route's own handlers did not start.
  auto admin = api.Group("/admin", {Trace("m"), [](Context& c) {
                                      if (c.Query("deny")) c.AbortWithStatus(403);
                                    }});
  admin.GET("/users", {Trace("h"), Say("users")});

  Context ok = Send("GET", "/api/admin/users");
  EXPECT_EQ(ok.GetString("trace"), "gamh");
  EXPECT_EQ(ok.response().body, "users");

  Context denied = Send("GET", "/api/admin/users?deny=1");
  EXPECT_EQ(denied.GetString("trace"), "gam");
  EXPECT_EQ(denied.response().status, 403);
}

TEST_F(RouterTest, NextRunsTheRestBeforeTheGuardContinues) {
  // Next runs the remaining handlers inside this call and then returns here, hence the order
  // before, handler, after.
  router_.GET("/x", {[](Context& c) {
                       c.Set("trace", std::string("before"));
                       c.Next();
                       c.Set("trace", c.GetString("trace") + "-after");
                     },
                     Trace("-handler")});
  EXPECT_EQ(Send("GET", "/x").GetString("trace"), "before-handler-after");
}

TEST_F(RouterTest, ExceptionInHandlerAnswers500WithoutBody) {
  router_.GET("/boom", {[](Context& c) {
                // Written before the throw on purpose: the test shows that both the 200 and the
                // half-finished text are discarded when the exception is caught.
                c.String(200, "partial");
                throw std::runtime_error("kaputt");
              }});
  Context ctx = Send("GET", "/boom");
  EXPECT_EQ(ctx.response().status, 500);
  EXPECT_TRUE(ctx.response().body.empty());
}

TEST_F(RouterTest, DuplicateRouteIsAProgrammingError) {
  // The clash is reported while routes are being registered, not when a request arrives.
  router_.GET("/a", {Say("1")});
  EXPECT_THROW(router_.GET("/a", {Say("2")}), std::invalid_argument);
}

TEST(ContextTest, BagReadersTreatOtherTypesAsAbsent) {
  Context ctx = MakeContext("GET", "/");
  // The stored type is spelled out because GetAs asks for an exact match: 7 stored as uint64 is
  // absent when read as int64, although the value would fit.
  ctx.Set("uid", std::uint64_t{7});
  ctx.Set("exp", std::int64_t{250});
  EXPECT_EQ(ctx.GetAs<std::uint64_t>("uid"), 7u);
  EXPECT_FALSE(ctx.GetAs<std::int64_t>("uid").has_value());
  EXPECT_FALSE(ctx.GetAs<std::string>("exp").has_value());
  EXPECT_FALSE(ctx.GetAs<bool>("missing").has_value());
}

TEST(ContextTest, QueryAndCookies) {
  // Covers decoding ("+" to space, %2F to "/"), the first of two equal names, and a malformed
  // escape, which reads as absent. An empty value is present and differs from a missing name.
  Context ctx = MakeContext("GET", "/p?q=a+b%2Fc&empty=&x=1&x=2&bad=%zz");
  ctx.request().headers.push_back({"Cookie", "a=1; qrn_sid=abc ; other=\"quoted\""});
  EXPECT_EQ(ctx.Query("q"), "a b/c");
  EXPECT_EQ(ctx.Query("empty"), "");
  EXPECT_EQ(ctx.Query("x"), "1");
  EXPECT_FALSE(ctx.Query("nope").has_value());
  EXPECT_FALSE(ctx.Query("bad").has_value());
  EXPECT_EQ(ctx.CookieValue("qrn_sid"), "abc");
  EXPECT_EQ(ctx.CookieValue("other"), "quoted");
  // Cookie names are compared whole: "qrn" does not find "qrn_sid".
  EXPECT_FALSE(ctx.CookieValue("qrn").has_value());
}

TEST(CookieTest, SetCookieAttributesAndInjectionSafety) {
  Cookie c{.name = "qrn_sid",
           .value = "v",
           .max_age = 2592000,
           .http_only = true,
           .secure = true,
           .same_site = SameSite::kLax};
  EXPECT_EQ(FormatSetCookie(c),
            "qrn_sid=v; Path=/; Max-Age=2592000; HttpOnly; Secure; SameSite=Lax");
  // A negative max_age is written as Max-Age=0, which tells the browser to delete the cookie.
  // Attributes left unset are omitted, while Path=/ is always written in these cases.
  Cookie del{.name = "qrn_sid", .value = "", .max_age = -1, .http_only = true};
  EXPECT_EQ(FormatSetCookie(del), "qrn_sid=; Path=/; Max-Age=0; HttpOnly");
  // Semicolon, spaces, CR and LF are dropped from the value, so it can neither add an attribute
  // nor begin a new header line. "=" and ":" stay, and the remains form one harmless-looking
  // value.
  Cookie evil{.name = "a", .value = "x; Domain=evil\r\nSet-Cookie: b=c"};
  EXPECT_EQ(FormatSetCookie(evil), "a=xDomain=evilSet-Cookie:b=c; Path=/");
}

TEST(EscapeTest, QueryAndPathEscaping) {
  // Query escaping encodes "/" and turns a space into "+", whereas path escaping keeps "/" and
  // writes %20. The false passed to PercentDecode leaves "+" alone, and a cut-off "%4" yields no
  // value.
  EXPECT_EQ(QueryEscape("/posts/5?page=2"), "%2Fposts%2F5%3Fpage%3D2");
  EXPECT_EQ(QueryEscape("a b&中"), "a+b%26%E4%B8%AD");
  EXPECT_EQ(PathEscape("/a b/中"), "/a%20b/%E4%B8%AD");
  EXPECT_FALSE(PercentDecode("%4", false).has_value());
  EXPECT_EQ(PercentDecode("a+b", false), "a+b");
}

}  // namespace
}  // namespace lv::http
