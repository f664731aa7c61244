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
                                          "GET /api/posts/:id",
                                          "GET /api/posts/:id/comments",
                                          "GET /api/posts/:id/comments/:root_id/replies",
                                          "GET /api/posts/:id/reaction",
                                          "GET /api/posts/:id/folder-status",
                                          "GET /api/folders/:id/posts",
                                          "GET /api/users/:uid/follow-status",
                                          "GET /api/users/:uid/followers",
                                          "GET /api/users/:uid/following"};

// The role a back-office API route needs, by its group.
std::string MinRoleOf(const std::string& path) {
  for (const char* prefix : {"/api/admin/categories", "/api/admin/announcements"}) {
    if (path.starts_with(prefix)) return "moderator";
  }
  if (path.starts_with("/api/admin/site-settings")) return "owner";
  return "admin";
}

// The role just below `role`.
std::string Below(const std::string& role) {
  if (role == "owner") return "admin";
  if (role == "admin") return "moderator";
  return "user";
}

std::string Concrete(const std::string& path) {
  return std::regex_replace(path, std::regex(":[A-Za-z_]+"), "1");
}

class RouteTableTest : public ::lv::testing::AppFixture {};

TEST_F(RouteTableTest, EveryStateChangingRouteNeedsTheCsrfToken) {
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    if (route.method == "GET" || route.method == "HEAD") continue;
    Reply r =
        Do(route.method, Concrete(route.path), RegisterBody("c@example.com"), {.csrf = false});
    // Member routes check the login first; those answer 401 without a session.
    if (r.status == 401) continue;
    EXPECT_EQ(r.status, 403) << route.method << " " << route.path;
    EXPECT_EQ(r.body["message"], "CSRF 验证失败") << route.method << " " << route.path;
    ++checked;
  }
  EXPECT_GE(checked, 6);
  // With a session, member routes reach the CSRF check too.
  auto member = SignUp("m@example.com", "owner");
  for (const auto& route : router_.Routes()) {
    if (route.method == "GET" || route.method == "HEAD" || !route.path.starts_with("/api/")) {
      continue;
    }
    if (kPublicAPI.contains(route.method + " " + route.path)) continue;
    Reply r = Do(route.method, Concrete(route.path), "{}", {.sid = member.sid, .csrf = false});
    EXPECT_EQ(r.status, 403) << route.method << " " << route.path;
    EXPECT_EQ(r.body["message"], "CSRF 验证失败") << route.method << " " << route.path;
  }
}

TEST_F(RouteTableTest, EveryMemberRouteRefusesAnAnonymousCaller) {
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    const std::string key = route.method + " " + route.path;
    if (kPublicAPI.contains(key)) continue;
    const std::string path = Concrete(route.path);
    if (route.path.starts_with("/api/")) {
      Reply r = Do(route.method, path, "{}");
      EXPECT_EQ(r.status, 401) << key;
      EXPECT_EQ(r.body["message"], "登录已过期，请重新登录") << key;
      ++checked;
    } else if (route.path.starts_with("/studio")) {
      Reply r = Do(route.method, path);
      EXPECT_EQ(r.status, 302) << key;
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
  EXPECT_GE(checked, 20);
}

TEST_F(RouteTableTest, EveryBackOfficeRouteRefusesAMemberBelowItsRole) {
  std::map<std::string, std::string> sids;
  for (const char* role : {"user", "moderator", "admin"}) {
    sids[role] = SignUp(std::string(role) + "@example.com", role).sid;
  }
  // A banned moderator is staff by role but may not open the back office.
  const std::string banned = SignUp("banned@example.com", "moderator", 10, "banned").sid;
  int checked = 0;
  for (const auto& route : router_.Routes()) {
    const std::string key = route.method + " " + route.path;
    if (route.path.starts_with("/api/admin")) {
      std::string below = Below(MinRoleOf(route.path));
      Reply r = Do(route.method, Concrete(route.path), "{}", {.sid = sids[below]});
      EXPECT_EQ(r.status, 403) << key << " as " << below;
      EXPECT_EQ(r.body["message"], "权限不足") << key;
      ++checked;
    } else if (route.path.starts_with("/admin")) {
      for (const std::string& sid : {sids["user"], banned}) {
        Reply r = Do(route.method, Concrete(route.path), "", {.sid = sid});
        EXPECT_EQ(r.status, 302) << key;
        EXPECT_EQ(r.location, "/") << key;
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace lv::app
