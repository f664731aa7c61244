// Static files: confinement to the root, directories, conditional and range
// requests, HEAD.
#include "http/static_files.h"

#include <gtest/gtest.h>

#include "http/router.h"
#include "http/server.h"
#include "support/temp_dir.h"

namespace lv::http {
namespace {

// Each fixture test serves small files from a temporary directory through a catch-all route and
// reads status, headers and body from the context that Send returns. SetUp puts secret.txt beside
// the served root, not under it, so a path that climbed out would find something to leak. Tests
// can add files and mounts of their own after SetUp, since directory and router live as long as
// the fixture. The last two tests stand apart: one checks ConfinedPath on bare strings, the other
// runs ThemeStatic with its own router and a changed working directory.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("root/css/a.css", "body{}");
    dir_.Write("root/data.bin", "0123456789");
    dir_.Write("secret.txt", "password: hunter2");
    router_.GET("/files/*filepath", {StaticDirectory(dir_.path() / "root")});
    // Routes are kept per method, so HEAD gets its own registration with the same handler.
    router_.HEAD("/files/*filepath", {StaticDirectory(dir_.path() / "root")});
  }

  Context Send(const std::string& method, const std::string& target,
               std::vector<HeaderField> headers = {}) {
    Request req;
    req.method = method;
    req.target = target;
    EXPECT_TRUE(SplitTarget(target, &req.path, &req.raw_query));
    req.headers = std::move(headers);
    Context ctx(std::move(req));
    HandleRequest(router_, ctx);
    // Set after the handler has run, so the handler itself produces the full response for HEAD.
    if (method == "HEAD") ctx.response().head_only = true;
    return ctx;
  }

  // Declared before the router, so it is destroyed after the handlers that serve from it.
  testing::TempDir dir_;
  Router router_;
};

TEST_F(StaticFilesTest, ServesFilesWithTypeAndLastModified) {
  Context ctx = Send("GET", "/files/css/a.css");
  EXPECT_EQ(ctx.response().status, 200);
  EXPECT_EQ(ctx.response().body, "body{}");
  EXPECT_EQ(ctx.response().Header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_FALSE(ctx.response().Header("Last-Modified").empty());
}

TEST_F(StaticFilesTest, TraversalNeverEscapesTheRoot) {
  // The climb is spelled with plain dots, encoded dots, encoded slashes and a doubled slash. Each
  // is clamped at the root, so the name becomes root/secret.txt, which doesn't exist, hence 404
  // and not 403.
  for (const char* target : {"/files/../secret.txt", "/files/%2e%2e/secret.txt",
                             "/files/..%2fsecret.txt", "/files/css/../../secret.txt",
                             "/files/%2E%2E%2F%2E%2E%2Fsecret.txt", "/files//../secret.txt"}) {
    Context ctx = Send("GET", target);
    EXPECT_EQ(ctx.response().status, 404) << target;
    EXPECT_EQ(ctx.response().body.find("hunter2"), std::string::npos) << target;
  }
  // Climbing is clamped at the root, so this names root/css/a.css.
  EXPECT_EQ(Send("GET", "/files/../../css/a.css").response().status, 200);
}

TEST_F(StaticFilesTest, ControlCharactersInThePathAreRefused) {
  // The file must exist: if app.js%00.html were cut at the zero byte it would name this file, and
  // if it were typed by its ending it would go out as HTML.
  dir_.Write("root/app.js", "x");
  for (const char* target : {"/files/app.js%00.html", "/files/app.js%00", "/files/a%0d%0ab.css",
                             "/files/%09app.js", "/files/app.js%7f"}) {
    Context ctx = Send("GET", target);
    EXPECT_EQ(ctx.response().status, 400) << target;
    // Compares only the first nine characters, so a charset parameter can't hide an HTML type.
    EXPECT_NE(ctx.response().Header("Content-Type").substr(0, 9), "text/html") << target;
  }
  Context ok = Send("GET", "/files/app.js");
  EXPECT_EQ(ok.response().status, 200);
  EXPECT_EQ(ok.response().Header("X-Content-Type-Options"), "nosniff");
  // The default mount sends no policy; only the mount for uploads in the next test does.
  EXPECT_TRUE(ok.response().Header("Content-Security-Policy").empty());
}

TEST_F(StaticFilesTest, UploadedFilesRunNothing) {
  dir_.Write("uploads/x.svg", "<svg onload=alert(1)></svg>");
  router_.GET("/up/*filepath", {StaticDirectory(dir_.path() / "uploads", FileTrust::kUploaded)});
  Context ctx = Send("GET", "/up/x.svg");
  EXPECT_EQ(ctx.response().status, 200);
  // An SVG can carry script and run it when opened directly; the sandbox directive without
  // allowances stops that while the file is still served.
  EXPECT_EQ(ctx.response().Header("Content-Security-Policy"), "default-src 'none'; sandbox");
  EXPECT_EQ(ctx.response().Header("X-Content-Type-Options"), "nosniff");
}

TEST_F(StaticFilesTest, DirectoriesAndMissingFilesAre404) {
  // The first three name directories that exist; they get neither a listing nor a redirect, with
  // or without the trailing slash.
  for (const char* target : {"/files/", "/files/css", "/files/css/", "/files/none.css"}) {
    EXPECT_EQ(Send("GET", target).response().status, 404) << target;
  }
}

TEST_F(StaticFilesTest, IfModifiedSince) {
  // Kept as a string of its own, because the temporary context ends with this statement.
  std::string last_modified(Send("GET", "/files/css/a.css").response().Header("Last-Modified"));
  // HTTP dates carry whole seconds, so a file time with a fraction must still count as unmodified
  // when its own date comes back.
  EXPECT_EQ(
      Send("GET", "/files/css/a.css", {{"If-Modified-Since", last_modified}}).response().status,
      304);
  EXPECT_EQ(
      Send("GET", "/files/css/a.css", {{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}})
          .response()
          .status,
      200);
}

TEST_F(StaticFilesTest, Ranges) {
  // The file has 10 bytes. "-2" means the last two, so 10 - 2 = 8 gives 8-9; an end of 100 is
  // clipped to 9; a start of 20 lies past the end and gives 416 with only the size. Several ranges
  // or an unknown unit are ignored and the whole file is sent.
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  } cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=20-30", 416, "invalid range: failed to overlap", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
      {"items=1-2", 200, "0123456789", ""},
  };
  for (const auto& tc : cases) {
    Context ctx = Send("GET", "/files/data.bin", {{"Range", tc.range}});
    EXPECT_EQ(ctx.response().status, tc.status) << tc.range;
    EXPECT_EQ(ctx.response().body, tc.body) << tc.range;
    // A missing header compares equal to an empty string, which is how the 200 cases check that
    // none was sent.
    EXPECT_EQ(ctx.response().Header("Content-Range"), tc.content_range) << tc.range;
  }
}

TEST_F(StaticFilesTest, HeadKeepsTheLengthButSendsNoBody) {
  Context ctx = Send("HEAD", "/files/data.bin");
  EXPECT_EQ(ctx.response().status, 200);
  EXPECT_TRUE(ctx.response().head_only);
  EXPECT_EQ(ctx.response().body.size(), 10u);  // becomes Content-Length only
}

TEST(ConfinedPathTest, Cases) {
  std::filesystem::path root = "/srv/site/static";
  struct Case {
    std::string requested;
    std::string want;  // empty: refused
  } cases[] = {
      {"/a/b.css", "/srv/site/static/a/b.css"},
      {"/", "/srv/site/static"},
      {"/../../etc/passwd", "/srv/site/static/etc/passwd"},
      {"a/./b/../c", "/srv/site/static/a/c"},
  };
  for (const auto& tc : cases) {
    // In "/../../etc/passwd" both climbs stop at the root, and the rest is then looked up below
    // it. A request without a leading slash is also taken from the root, and "/" gives the root
    // without a trailing slash.
    auto got = ConfinedPath(root, tc.requested);
    ASSERT_TRUE(got.has_value()) << tc.requested;
    EXPECT_EQ(got->string(), tc.want) << tc.requested;
  }
}

TEST(ThemeStaticTest, ThemeIsChosenPerRequestAndMustBeADirectoryName) {
  testing::TempDir dir;
  dir.Write("templates/one/static/app.js", "one");
  dir.Write("templates/two/static/app.js", "two");
  auto old_cwd = std::filesystem::current_path();
  // The theme directories are looked up relative to the working directory. That is state of the
  // whole process, so the old one is saved first and restored at the end.
  std::filesystem::current_path(dir.path());
  std::string theme = "one";
  Router router;
  // The lambda captures the name by reference, so assigning to theme changes the next request
  // without registering the route again.
  router.GET("/static/*filepath", {ThemeStatic([&] { return theme; })});
  auto get = [&](const std::string& target) {
    Request req;
    req.method = "GET";
    req.target = target;
    SplitTarget(target, &req.path, &req.raw_query);
    Context ctx(std::move(req));
    HandleRequest(router, ctx);
    // Copies status and body out, since the context ends with this call.
    return std::make_pair(ctx.response().status, ctx.response().body);
  };
  EXPECT_EQ(get("/static/app.js"), std::make_pair(200, std::string("one")));
  theme = "two";
  EXPECT_EQ(get("/static/app.js"), std::make_pair(200, std::string("two")));
  EXPECT_EQ(get("/static/"), std::make_pair(404, std::string()));
  // Taken literally this leads back to templates/one, which exists, so the 404 proves the name was
  // refused and not just missing.
  theme = "../templates/one";
  EXPECT_EQ(get("/static/app.js").first, 404);
  // Restored while the temporary directory still exists, so later tests don't inherit a working
  // directory that belongs to this one.
  std::filesystem::current_path(old_cwd);
}

}  // namespace
}  // namespace lv::http
