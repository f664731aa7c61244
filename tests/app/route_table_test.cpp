// Walks the whole route table and proves each route's guard chain: the
// CSRF check on every state-changing route, a login on every member route,
// the minimum role on every back-office route.
#include <gtest/gtest.h>

#include <set>

#include "support/app_fixture.h"

namespace lv::app {
namespace {

using ::lv::testing::Reply;

// Routes of the public API: no authentication step, or an optional one
// whose anonymous answer is the visitor's.
const std::set<std::string> kPublicAPI = {"POST /api/auth/check-email",
                                          "POST /api/auth/register",
                                          "POST /api/auth/login",
                                          "POST /api/auth/confirm-restore",
                                          "POST /api/auth/logout",
                                          "POST /api/auth/refresh",
                                          "GET /api/posts",
                                          "GET /api/search",
                                          "GET /api/posts/:id",
                                          "GET /api/posts/:id/comments",
                                          "GET /api/posts/:id/comments/:root_id/replies",
                                          "GET /api/posts/:id/reaction",
                                          "GET /api/posts/:id/folder-status",
                                          "GET /api/folders/:id/posts",
                                          "GET /api/users/:uid/follow-status",
                                          "GET /api/users/:uid/followers",
                                          "GET /api/users/:uid/following"};

// Every route of the site, as its route table names them.
const std::set<std::string> kSiteRoutes = {"GET /",
                                           "GET /settings",
                                           "GET /settings/:tab",
                                           "GET /messages",
                                           "GET /space",
                                           "GET /space/:uid",
                                           "GET /posts",
                                           "GET /posts/:id",
                                           "GET /tags/:slug",
                                           "GET /posts/:id/edit",
                                           "GET /studio",
                                           "GET /studio/posts",
                                           "GET /studio/drafts",
                                           "GET /studio/write",
                                           "GET /studio/analytics",
                                           "GET /auth/register",
                                           "GET /auth/login",
                                           "POST /api/auth/check-email",
                                           "POST /api/auth/register",
                                           "POST /api/auth/login",
                                           "POST /api/auth/confirm-restore",
                                           "POST /api/auth/logout",
                                           "POST /api/auth/refresh",
                                           "GET /api/posts",
                                           "GET /api/posts/:id",
                                           "GET /api/posts/:id/comments",
                                           "GET /api/posts/:id/comments/:root_id/replies",
                                           "GET /api/posts/:id/reaction",
                                           "GET /api/posts/:id/folder-status",
                                           "GET /api/folders/:id/posts",
                                           "GET /api/users/:uid/follow-status",
                                           "GET /api/users/:uid/followers",
                                           "GET /api/users/:uid/following",
                                           "PUT /api/settings/profile",
                                           "POST /api/settings/avatar",
                                           "PUT /api/settings/password",
                                           "POST /api/settings/delete-account",
                                           "GET /api/settings/audit-status",
                                           "GET /api/settings/sessions",
                                           "DELETE /api/settings/sessions/:sid",
                                           "POST /api/settings/sessions/destroy-others",
                                           "PUT /api/settings/sessions/:sid/remark",
                                           "GET /api/settings/notify-prefs",
                                           "PUT /api/settings/notify-prefs",
                                           "GET /api/messages/unread",
                                           "POST /api/messages/:id/read",
                                           "POST /api/messages/read-all",
                                           "POST /api/level/checkin",
                                           "GET /api/level/info",
                                           "POST /api/posts/:id/submit",
                                           "POST /api/posts/upload-image",
                                           "POST /api/posts/:id/comments",
                                           "POST /api/comments/:id/reply",
                                           "DELETE /api/comments/:id",
                                           "GET /api/users/search",
                                           "POST /api/comments/upload-image",
                                           "GET /api/studio/overview",
                                           "GET /api/studio/posts",
                                           "POST /api/studio/posts",
                                           "PUT /api/studio/posts/:id",
                                           "DELETE /api/studio/posts/:id",
                                           "POST /api/studio/posts/:id/submit",
                                           "GET /api/studio/trends",
                                           "POST /api/energy/energize",
                                           "GET /api/energy/info",
                                           "GET /api/energy/logs",
                                           "POST /api/posts/:id/like",
                                           "POST /api/posts/:id/dislike",
                                           "POST /api/users/:uid/follow",
                                           "GET /api/folders",
                                           "POST /api/folders",
                                           "PUT /api/folders/:id",
                                           "DELETE /api/folders/:id",
                                           "POST /api/folders/:id/posts",
                                           "DELETE /api/folders/:id/posts/:postId",
                                           "POST /api/posts/:id/favorite",
                                           "PUT /api/space/privacy",
                                           "GET /admin/",
                                           "GET /admin/users",
                                           "GET /admin/audits",
                                           "GET /admin/posts",
                                           "GET /admin/site-settings",
                                           "GET /admin/settings/brand",
                                           "GET /admin/settings/security",
                                           "GET /admin/settings/registration",
                                           "GET /admin/settings/content",
                                           "GET /admin/settings/theme",
                                           "GET /admin/energy",
                                           "GET /admin/energy/logs",
                                           "GET /admin/energy/fund-logs",
                                           "GET /admin/comments",
                                           "GET /admin/announcements",
                                           "GET /admin/categories",
                                           "GET /api/admin/users",
                                           "PUT /api/admin/users/:uid/status",
                                           "POST /api/admin/users/:uid/reset-token",
                                           "GET /api/admin/audits",
                                           "POST /api/admin/audits/:id/approve",
                                           "POST /api/admin/audits/:id/reject",
                                           "GET /api/admin/site-settings",
                                           "PUT /api/admin/site-settings",
                                           "PUT /api/admin/site-settings/bool",
                                           "GET /api/admin/site-settings/bool",
                                           "GET /api/admin/site-settings/themes",
                                           "PUT /api/admin/site-settings/theme",
                                           "POST /api/admin/posts/:id/approve",
                                           "POST /api/admin/posts/:id/reject",
                                           "POST /api/admin/posts/:id/lock",
                                           "POST /api/admin/posts/:id/unlock",
                                           "POST /api/admin/posts/:id/pin",
                                           "POST /api/admin/posts/:id/unpin",
                                           "POST /api/admin/posts/:id/restore",
                                           "POST /api/admin/energy/adjust",
                                           "GET /api/admin/energy/logs",
                                           "GET /api/admin/energy/fund-balance",
                                           "GET /api/admin/energy/fund-logs",
                                           "GET /api/admin/comments",
                                           "DELETE /api/admin/comments/:id",
                                           "GET /api/admin/announcements",
                                           "POST /api/admin/announcements",
                                           "PUT /api/admin/announcements/:id",
                                           "DELETE /api/admin/announcements/:id",
                                           "GET /api/admin/categories",
                                           "POST /api/admin/categories",
                                           "PUT /api/admin/categories/:id",
                                           "DELETE /api/admin/categories/:id"};

// Routes added beside the table: the owner's way back to a setting's
// default, health and readiness for balancers, search, and the login and
// registration forms posted without script.
const std::set<std::string> kAddedRoutes = {"DELETE /api/admin/site-settings",
                                            "GET /healthz",
                                            "GET /readyz",
                                            "GET /search",
                                            "GET /api/search",
                                            "POST /auth/login",
                                            "POST /auth/register"};

// The role a back-office API route needs, by its group.
std::string MinRoleOf(const std::string& path) {
  // The first match decides, and what matches neither this list nor the owner's prefix below ends
  // up as "admin". The prefixes have no trailing slash, so one entry covers both
  // "/api/admin/categories" and "/api/admin/categories/:id". A new group that moderators or owners
  // manage must be added here, or the back-office test will expect the wrong role for it.
  for (const char* prefix : {"/api/admin/categories", "/api/admin/announcements"}) {
    if (path.starts_with(prefix)) return "moderator";
  }
  // This covers the nested paths too: "/api/admin/site-settings/theme" and
  // "/api/admin/site-settings/bool" both give "owner".
  if (path.starts_with("/api/admin/site-settings")) return "owner";
  return "admin";
}

// The role a back-office page needs beyond the staff's own.
std::string PageRoleOf(const std::string& path) {
  // Page paths start with "/admin", not "/api/admin", and their roles differ from those in
  // MinRoleOf: "/admin/comments" falls through to "moderator" here, while "/api/admin/comments"
  // needs "admin". The two functions therefore can't be merged by stripping "/api".
  if (path.starts_with("/admin/users") || path.starts_with("/admin/audits")) return "admin";
  // Both prefixes are needed, since "/admin/site-settings" does not start with "/admin/settings".
  // The second one takes in the tab pages such as "/admin/settings/brand".
  if (path.starts_with("/admin/settings") || path.starts_with("/admin/site-settings")) {
    return "owner";
  }
  return "moderator";
}

// The role just below `role`.
std::string Below(const std::string& role) {
  // The order is owner, admin, moderator, user. Whatever is not "owner" or "admin" gives "user",
  // so "moderator" and also "user" itself map to "user". A role inserted into the order needs its
  // own line here, otherwise the tests would try a caller more than one step below the required
  // role.
  if (role == "owner") return "admin";
  if (role == "admin") return "moderator";
  return "user";
}

// Turns a route pattern into a path that can be requested, by putting "1" in place of each
// parameter: "/api/folders/:id/posts/:postId" becomes "/api/folders/1/posts/1". The underscore in
// the character class is needed for ":root_id", which would otherwise leave "1_id" behind. A
// parameter name containing a digit would be replaced only up to that digit. The tests look at
// guards, so they do not first create a record for the id 1.
std::string Concrete(const std::string& path) {
  return std::regex_replace(path, std::regex(":[A-Za-z_]+"), "1");
}

// Adds nothing to the base fixture and only gives the suite its name. The tests below take the
// router, the request helper Do and SignUp from the base.
class RouteTableTest : public ::lv::testing::AppFixture {};

// Compares the live router with the two lists in both directions, so adding or removing a route
// means editing a list as well. The checks are EXPECTs, so one run reports all the differences
// instead of stopping at the first.
TEST_F(RouteTableTest, EveryRouteOfTheTableExistsAndNoOther) {
  // Keys have the form "GET /posts/:id", the same as in the lists, with parameters left as
  // patterns. Parameter names therefore count: renaming ":id" in the router shows up as one
  // missing route and one extra route.
  std::set<std::string> routed;
  for (const auto& route : router_.Routes()) {
    // The lists hold no HEAD entries, so a HEAD route in the router would be reported as extra if
    // it were kept.
    if (route.method != "HEAD") routed.insert(route.method + " " + route.path);
  }
  for (const auto& route : kSiteRoutes) EXPECT_TRUE(routed.contains(route)) << "missing " << route;
  for (const auto& route : routed) {
    // kAddedRoutes only widens what is accepted here; the loop above asks for the presence of the
    // kSiteRoutes entries alone.
    EXPECT_TRUE(kSiteRoutes.contains(route) || kAddedRoutes.contains(route)) << "extra " << route;
  }
}

// Works in two passes because a member route without a session answers 401 before its CSRF check
// is reached. The first pass sends no session and so tests the routes open to visitors; the second
// signs in and tests the API routes the first had to skip.
TEST_F(RouteTableTest, EveryStateChangingRouteNeedsTheCsrfToken) {
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    if (route.method == "GET" || route.method == "HEAD") continue;
    // The same registration body goes to each route, whatever that route expects, since the
    // request should be refused before its body matters. Only the token is left out.
    Reply r =
        Do(route.method, Concrete(route.path), RegisterBody("c@example.com"), {.csrf = false});
    // Member routes check the login first; those answer 401 without a session.
    if (r.status == 401) continue;
    EXPECT_EQ(r.status, 403) << route.method << " " << route.path;
    // The status alone would not prove the point, because a caller whose role is too low also gets
    // 403, with a different message. The text shows which guard answered.
    EXPECT_EQ(r.body["message"], "CSRF 验证失败") << route.method << " " << route.path;
    ++checked;
  }
  // Guards against a pass that proves nothing: if each route answered 401, the loop would skip
  // them all without a failure. The six POST routes in kPublicAPI are enough to reach this floor,
  // and the two form posts in kAddedRoutes come on top.
  EXPECT_GE(checked, 6);
  // With a session, member routes reach the CSRF check too.
  auto member = SignUp("m@example.com", "owner");
  // The session belongs to an owner, the highest role that MinRoleOf returns, so a role check has
  // no reason to refuse it on the back-office routes and the missing token is what remains. Unlike
  // in the first pass, a 401 is not skipped here: it fails the status check below.
  for (const auto& route : router_.Routes()) {
    // The form posts "/auth/login" and "/auth/register" lie outside "/api/" and need no session,
    // so they are left to the first pass.
    if (route.method == "GET" || route.method == "HEAD" || !route.path.starts_with("/api/")) {
      continue;
    }
    // These routes were already requested without a session above.
    if (kPublicAPI.contains(route.method + " " + route.path)) continue;
    Reply r = Do(route.method, Concrete(route.path), "{}", {.sid = member.sid, .csrf = false});
    EXPECT_EQ(r.status, 403) << route.method << " " << route.path;
    EXPECT_EQ(r.body["message"], "CSRF 验证失败") << route.method << " " << route.path;
  }
}

// The expected refusal depends on the path: an API route answers 401 with a message, a studio page
// redirects to the login form, and a back-office page redirects home. Public pages such as
// "/posts" match none of the three prefixes and are passed over.
TEST_F(RouteTableTest, EveryMemberRouteRefusesAnAnonymousCaller) {
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    const std::string key = route.method + " " + route.path;
    // Public API routes have to be taken out before the prefix test, since they also start with
    // "/api/" and would be expected to answer 401. A new API route that visitors may call must be
    // entered in kPublicAPI, or this test fails on it.
    if (kPublicAPI.contains(key)) continue;
    const std::string path = Concrete(route.path);
    // Back-office API routes such as "/api/admin/users" take this branch too, so an anonymous call
    // to them is expected to give 401, not the redirect that the "/admin" pages give.
    if (route.path.starts_with("/api/")) {
      Reply r = Do(route.method, path, "{}");
      EXPECT_EQ(r.status, 401) << key;
      EXPECT_EQ(r.body["message"], "登录已过期，请重新登录") << key;
      ++checked;
    } else if (route.path.starts_with("/studio")) {
      Reply r = Do(route.method, path);
      EXPECT_EQ(r.status, 302) << key;
      // The login address carries the page that was asked for, so the visitor can return to it.
      // The expected value is built from the concrete path, as that is what was requested, and is
      // escaped because it sits inside a query.
      EXPECT_EQ(r.location, "/auth/login?redirect=" + http::QueryEscape(path)) << key;
      ++checked;
    } else if (route.path.starts_with("/admin")) {
      // The back office does not reveal itself: visitors go home.
      Reply r = Do(route.method, path);
      EXPECT_EQ(r.status, 302) << key;
      EXPECT_EQ(r.location, "/") << key;
      ++checked;
    }
  }
  // One floor for the three branches together, so that a change to the router or the prefixes that
  // leaves almost nothing to request does not pass unnoticed.
  EXPECT_GE(checked, 20);
}

// Tries each back-office route with the role one step below the one it needs, the closest caller
// that must still be refused. Pages are also opened with the required role itself, so a page that
// turned everyone away would fail as well.
TEST_F(RouteTableTest, EveryBackOfficeRouteRefusesAMemberBelowItsRole) {
  // Must hold a session for each role that Below and PageRoleOf can return. Looking up an absent
  // role with [] would quietly insert an empty session id, and the request would then no longer
  // test that role.
  std::map<std::string, std::string> sids;
  for (const char* role : {"user", "moderator", "admin", "owner"}) {
    sids[role] = SignUp(std::string(role) + "@example.com", role).sid;
  }
  // A banned moderator is staff by role but may not open the back office.
  const std::string banned = SignUp("banned@example.com", "moderator", 10, "banned").sid;
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    const std::string key = route.method + " " + route.path;
    if (route.path.starts_with("/api/admin")) {
      // For "/api/admin/site-settings/theme" MinRoleOf gives "owner", so the caller is an admin;
      // for "/api/admin/categories/:id" it gives "moderator", so the caller is a plain user.
      std::string below = Below(MinRoleOf(route.path));
      Reply r = Do(route.method, Concrete(route.path), "{}", {.sid = sids[below]});
      EXPECT_EQ(r.status, 403) << key << " as " << below;
      // This message separates a role refusal from a CSRF refusal, which has the same status. The
      // request above does not switch the token off, so the role check is the one expected to
      // answer.
      EXPECT_EQ(r.body["message"], "权限不足") << key;
      ++checked;
    } else if (route.path.starts_with("/admin")) {
      const std::string role = PageRoleOf(route.path);
      // For "/admin/settings/brand" the callers are a user, the banned moderator and an admin. For
      // a moderator page such as "/admin/posts" the last one is the user again, which is harmless
      // repetition. The banned account matters most on those pages: its role would be enough
      // there, so only the ban can explain the refusal.
      for (const std::string& sid : {sids["user"], banned, sids[Below(role)]}) {
        Reply r = Do(route.method, Concrete(route.path), "", {.sid = sid});
        EXPECT_EQ(r.status, 302) << key;
        // The same answer an anonymous visitor gets, so a signed-in member can't tell from it that
        // the page exists.
        EXPECT_EQ(r.location, "/") << key;
      }
      // The role itself opens it (a page, or the settings' redirect).
      Reply open = Do(route.method, Concrete(route.path), "", {.sid = sids[role]});
      // A refusal redirects to "/", which meets neither condition, so accepting the one named
      // redirect does not let a refusal through.
      EXPECT_TRUE(open.status == 200 || open.location == "/admin/settings/brand")
          << key << " as " << role << ": " << open.status;
      // Counts the page once, although four requests were made for it.
      ++checked;
    }
  }
  // Keeps the test from passing when the prefixes above match few or no routes, for instance after
  // the back office moves to another path.
  EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace lv::app
