// Page data builders, the login redirect and the editor upload answer.
#include "common/page_data.h"

#include <absl/time/civil_time.h>
#include <absl/time/clock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/local_time.h"
#include "common/context_keys.h"
#include "common/site_info.h"
#include "common/test_helpers.h"

namespace lv::common {
namespace {

using fixtures::MakeContext;
using nlohmann::json;

// Context key -> page key of the thirteen site values.
const std::vector<std::pair<std::string, std::string>> kSitePairs = {
    {kSiteName, "SiteName"},
    {kSiteTagline, "SiteTagline"},
    {kSiteContactEmail, "ContactEmail"},
    {kSiteFramework, "Framework"},
    {kSiteCopyrightStart, "CopyrightStart"},
    {kSiteOperatorName, "OperatorName"},
    {kSiteICPNumber, "ICPNumber"},
    {kSiteICPLicense, "ICPLicense"},
    {kSitePoliceNumber, "PoliceNumber"},
    {kSiteWenWangWen, "WenWangWen"},
    {kSiteAlgorithmFiling, "AlgorithmFiling"},
    {kSitePrivacyURL, "PrivacyURL"},
    {kSiteTermsURL, "TermsURL"},
};

class PageDataTest : public ::testing::Test {
 protected:
  // Levels, rights and display names are looked up in the role tables, so they are set before each
  // test of this fixture builds a page.
  void SetUp() override { fixtures::UseDefaultRoles(); }

  // A request as it leaves the global guards: nonce and site values set,
  // each site value distinct so a wrong pairing shows.
  http::Context Visitor(const std::string& target = "/") {
    // The target is split as for a real request, so a test can pass a query string here and check
    // what becomes of the path.
    http::Context ctx = MakeContext(target);
    ctx.Set(kCSPNonce, std::string("nonce-1"));
    for (const auto& [key, page_key] : kSitePairs) ctx.Set(key, "value of " + key);
    ctx.Set(kIsMaintenance, false);
    ctx.Set(kRegistrationGuidelinesTimer, std::int64_t{60});
    return ctx;
  }

  // The visitor after the authentication guards.
  http::Context Member(const std::string& role, std::int64_t exp = 250,
                       const std::string& status = "active", const std::string& target = "/") {
    // Starts from the visitor's context, so a member page carries the site values too, and a
    // difference between the two comes only from the keys set below.
    http::Context ctx = Visitor(target);
    ctx.Set(kUID, std::uint64_t{9});
    ctx.Set(kUsername, std::string("小明"));
    ctx.Set(kAvatar, std::string("/uploads/avatars/9.webp"));
    ctx.Set(kRole, role);
    ctx.Set(kStatus, status);
    ctx.Set(kExp, exp);
    ctx.Set(kCSRFToken, std::string("csrf-1"));
    return ctx;
  }
};

// Taken in the configured zone, since around New Year the UTC year can differ from the local one.
std::int64_t ThisYear() { return absl::ToCivilYear(absl::Now(), LocalZone()).year(); }

TEST_F(PageDataTest, VisitorGetsSiteValuesButNoUserKeys) {
  json data = BuildPageData(Visitor(), json::object());
  // The keys must be absent altogether: a false or empty value would also fail here.
  for (const char* key : {"IsLoggedIn", "Username", "Avatar", "Exp", "Level", "CSRFToken",
                          "CanAccessAdmin", "IsOwner", "IsBanned"}) {
    EXPECT_FALSE(data.contains(key)) << key;
  }
  for (const auto& [key, page_key] : kSitePairs) EXPECT_EQ(data[page_key], "value of " + key);
  EXPECT_EQ(data["CSPNonce"], "nonce-1");
  EXPECT_EQ(data["CurrentYear"], ThisYear());
  EXPECT_EQ(data["IsMaintenance"], false);
  EXPECT_EQ(data["GuidelinesTimer"], 60);
}

TEST_F(PageDataTest, EmptyContextStillHasCurrentYear) {
  // A null `extra` counts as an empty object. Comparing the whole result shows that unset context
  // values add no key, not even a null one.
  json data = BuildPageData(MakeContext("/"), nullptr);
  EXPECT_EQ(data, json({{"CurrentYear", ThisYear()}}));
}

TEST_F(PageDataTest, MemberGetsUserValuesAndLevel) {
  json data = BuildPageData(Member("moderator", 250), json::object());
  EXPECT_EQ(data["IsLoggedIn"], true);
  EXPECT_EQ(data["Username"], "小明");
  EXPECT_EQ(data["Avatar"], "/uploads/avatars/9.webp");
  EXPECT_EQ(data["Exp"], 250);
  EXPECT_EQ(data["Level"], 2);
  EXPECT_EQ(data["CSRFToken"], "csrf-1");
  // A moderator is level 2 in the default role table: enough for the admin area, while IsOwner is
  // present and false.
  EXPECT_EQ(data["CanAccessAdmin"], true);
  EXPECT_EQ(data["IsOwner"], false);
}

TEST_F(PageDataTest, ExpOfAnotherTypeIsLeftOut) {
  http::Context ctx = Member("user");
  // Replaces the signed value from Member() with an unsigned one of the same number. The context
  // value is read by its exact type, so 250 is not converted, and Level goes missing with the Exp
  // it is derived from.
  ctx.Set(kExp, std::uint64_t{250});
  json data = BuildPageData(ctx, json::object());
  EXPECT_FALSE(data.contains("Exp"));
  EXPECT_FALSE(data.contains("Level"));
}

TEST_F(PageDataTest, ExtraEntriesAreKeptUnlessTheContextSetsThem) {
  // Username is in both sources on purpose. The visitor's context has no user name, so the page's
  // own entry stays; the member's context has one and overwrites it.
  json extra = {{"Title", "首页"}, {"Username", "来自页面"}};
  json visitor = BuildPageData(Visitor(), extra);
  EXPECT_EQ(visitor["Title"], "首页");
  EXPECT_EQ(visitor["Username"], "来自页面");
  json member = BuildPageData(Member("user"), extra);
  EXPECT_EQ(member["Title"], "首页");
  EXPECT_EQ(member["Username"], "小明");
}

TEST_F(PageDataTest, IsBannedOnlyForBannedStatus) {
  struct Case {
    std::string status;
    bool banned;
  } cases[] = {{"banned", true}, {"active", false}, {"locked", false}, {"", false}};
  // For the other statuses the key is left out instead of being set to false, and an empty status
  // counts as not banned.
  for (const auto& tc : cases) {
    json data = BuildPageData(Member("user", 0, tc.status), json::object());
    if (tc.banned) {
      EXPECT_EQ(data["IsBanned"], true) << tc.status;
    } else {
      EXPECT_FALSE(data.contains("IsBanned")) << tc.status;
    }
  }
}

TEST_F(PageDataTest, AdminRightsFollowRoleLevels) {
  // The rows follow the levels 1 to 4: access starts at moderator, managing users at admin,
  // settings and ownership at owner. A role outside the table gets no rights and is displayed
  // under its raw name.
  struct Case {
    std::string role;
    std::string display;
    bool access, users, settings, owner;
  } cases[] = {
      {"user", "用户", false, false, false, false},
      {"moderator", "版主", true, false, false, false},
      {"admin", "管理员", true, true, false, false},
      {"owner", "站长", true, true, true, true},
      {"wizard", "wizard", false, false, false, false},  // not in the role table
  };
  for (const auto& tc : cases) {
    // The query in the target is there to show that CurrentPath holds the path alone, without
    // "?page=2".
    json data = BuildAdminPageData(Member(tc.role, 0, "active", "/admin/users?page=2"),
                                   json{{"Title", "用户管理"}});
    EXPECT_EQ(data["Title"], "用户管理") << tc.role;
    EXPECT_EQ(data["IsAdmin"], true) << tc.role;
    EXPECT_EQ(data["CurrentPath"], "/admin/users") << tc.role;
    EXPECT_EQ(data["UID"], 9) << tc.role;
    EXPECT_EQ(data["Role"], tc.role);
    EXPECT_EQ(data["RoleDisplayName"], tc.display) << tc.role;
    EXPECT_EQ(data["CanAccessAdmin"], tc.access) << tc.role;
    EXPECT_EQ(data["CanManageUsers"], tc.users) << tc.role;
    // Audits share the `users` column because both rights begin at the same role.
    EXPECT_EQ(data["CanManageAudits"], tc.users) << tc.role;
    EXPECT_EQ(data["CanManageSettings"], tc.settings) << tc.role;
    EXPECT_EQ(data["IsOwner"], tc.owner) << tc.role;
  }
}

TEST_F(PageDataTest, AdminDataWithoutSessionHasNoRoleKeys) {
  // IsAdmin marks the kind of page, not the rights of its reader: it is set even without a
  // session, while the keys derived from a role are left out.
  json data = BuildAdminPageData(Visitor("/admin"), json::object());
  EXPECT_EQ(data["IsAdmin"], true);
  EXPECT_EQ(data["CurrentPath"], "/admin");
  for (const char* key : {"UID", "Role", "RoleDisplayName", "CanManageUsers", "CanManageAudits",
                          "CanManageSettings", "IsOwner"}) {
    EXPECT_FALSE(data.contains(key)) << key;
  }
}

TEST(RedirectToLoginTest, EscapesPathAndQueryAndStopsTheChain) {
  // The path is escaped from its decoded form, the query from its raw one. In the last case "%20"
  // in the path becomes a space and then "+", while "%26" in the query becomes "%2526", so one
  // decoding gives back "a%26b" and not a second parameter. A bare "?" with nothing after it is
  // dropped.
  struct Case {
    std::string target;
    std::string location;
  } cases[] = {
      {"/posts/5?page=2", "/auth/login?redirect=%2Fposts%2F5%3Fpage%3D2"},
      {"/settings", "/auth/login?redirect=%2Fsettings"},
      {"/settings?", "/auth/login?redirect=%2Fsettings"},
      {"/tags/%E4%B8%AD%20x?q=a%26b", "/auth/login?redirect=%2Ftags%2F%E4%B8%AD+x%3Fq%3Da%2526b"},
  };
  for (const auto& tc : cases) {
    http::Context ctx = MakeContext(tc.target);
    bool later_ran = false;
    // The redirect runs as the first handler of a real chain, followed by one that only records
    // that it ran. Setting the status and Location would not stop that second handler; the abort
    // does.
    ctx.SetChain(std::make_shared<const http::HandlerChain>(
        http::HandlerChain{RedirectToLogin, [&later_ran](http::Context&) { later_ran = true; }}));
    ctx.Next();
    EXPECT_EQ(ctx.response().status, 302) << tc.target;
    EXPECT_EQ(ctx.response().Header("Location"), tc.location) << tc.target;
    EXPECT_TRUE(ctx.IsAborted()) << tc.target;
    EXPECT_FALSE(later_ran) << tc.target;
  }
}

TEST(VditorUploadOkTest, AnswersTheEditorFormat) {
  http::Context ctx = MakeContext("/api/upload", "POST");
  // The map goes from the name of the uploaded file to its stored URL; a name with a space and
  // non-ASCII letters must come back unchanged, as the key in succMap.
  VditorUploadOk(ctx, {{"图 1.png", "/uploads/posts/a.webp"}});
  EXPECT_EQ(ctx.response().status, 200);
  EXPECT_EQ(ctx.response().Header("Content-Type"), "application/json; charset=utf-8");
  json body = json::parse(ctx.response().body);
  // Both sides are parsed, so the order of keys and the spacing do not matter, but an extra or
  // missing key fails. errFiles has to be an empty array, not null.
  EXPECT_EQ(body, json::parse(R"({"code":0,"msg":"","data":{"errFiles":[],
                                 "succMap":{"图 1.png":"/uploads/posts/a.webp"}}})"));
}

}  // namespace
}  // namespace lv::common

namespace lv::common {
namespace {

// The after-login target of the login and registration forms: every
// disguise of another site that a browser would follow is refused.
TEST(SameSitePath, KeepsOnlyPathsOnThisSite) {
  // Browsers drop tabs and line breaks from a URL and read a backslash as a slash, so
  // "/\t/evil.example" and "/\\evil.example" both turn into "//evil.example", another host. The
  // NUL case gives its length, 15, because a plain literal would end at the NUL and leave "/",
  // which is accepted. A colon is fine inside a query, as in "x=a:b".
  struct Case {
    std::string target;
    std::string want;
  } cases[] = {
      {"/", "/"},
      {"/posts/1?page=2#c", "/posts/1?page=2#c"},
      {"/search?q=%E4%BD%A0", "/search?q=%E4%BD%A0"},
      {"/studio/write?id=12&x=a:b", "/studio/write?id=12&x=a:b"},
      {"", ""},
      {"posts/1", ""},
      {"//evil.example/x", ""},
      {"/\t/evil.example", ""},
      {"/\n/evil.example", ""},
      {"/\r/evil.example", ""},
      {"/\\evil.example", ""},
      {"/\\/evil.example", ""},
      {"/ /evil.example", ""},
      {std::string("/\0/evil.example", 15), ""},
      {"/\x7f", ""},
      {"https://evil.example/", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& c : cases) {
    // An accepted target comes back unchanged and a refused one as an empty string, so an empty
    // input gives the same answer as a refusal. PrintToString makes control characters readable in
    // a failure message.
    EXPECT_EQ(SameSitePath(c.target), c.want) << ::testing::PrintToString(c.target);
  }
}

}  // namespace
}  // namespace lv::common
