// The shipped theme and back office compile, and their frames render for
// visitors, members and staff. Runs in the project folder (CTest's working
// directory), where templates/ lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "theme/templates.h"
#include "theme/theme_info.h"

namespace lv::theme {
namespace {

using nlohmann::json;

// Base data for each page here; the tests add to their own copy. The pairs of key and value make
// nlohmann::json build an object, not an array.
json SiteData() {
  return {{"SiteName", "Tessel"},
          {"SiteTagline", "下一代开发者社区"},
          {"CSPNonce", "bm9uY2U="},
          {"CopyrightStart", "2024"},
          {"CurrentYear", 2026},
          {"Framework", "Framework: Keelforge"},
          {"ContactEmail", "contact@lumenvale.local"},
          {"ICPNumber", "京ICP备00000000号"}};
}

class ShippedThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is relative, so a wrong working directory stops the test here with a hint instead
    // of a loading error.
    ASSERT_TRUE(std::filesystem::exists("templates/Tessel-2026/theme.json"))
        << "run from the project folder";
    auto ok = templates_.Load("Tessel-2026");
    ASSERT_TRUE(ok.has_value()) << (ok ? "" : ok.error().message());
  }
  // A render error is recorded without ending the test; the caller then gets whatever was written
  // to out.
  std::string Render(const std::string& name, const json& data) {
    std::string out;
    auto ok = templates_.Render(name, data, nullptr, &out);
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().message());
    return out;
  }

  // Must stay declared before templates_, which is constructed from it.
  AssetHashes assets_;
  ThemeTemplates templates_{assets_};
};

TEST_F(ShippedThemeTest, NotFoundPageForVisitorsAndMembers) {
  json visitor = SiteData();
  visitor["Title"] = "未找到";
  std::string page = Render("posts/404.html", visitor);
  EXPECT_NE(page.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(page.find("京ICP备00000000号"), std::string::npos);
  EXPECT_NE(page.find("/auth/login"), std::string::npos);
  // The nonce from SiteData must reach the page unchanged, including its trailing equals sign.
  EXPECT_NE(page.find("nonce=\"bm9uY2U=\""), std::string::npos);
  EXPECT_EQ(page.find("style=\""), std::string::npos);  // the CSP forbids inline styles

  json member = SiteData();
  // update adds these keys to the site data and would replace any that already exist.
  member.update({{"IsLoggedIn", true},
                 {"Username", "<小明>"},
                 {"CanAccessAdmin", true},
                 {"IsMaintenance", true},
                 {"Message", "该标签不存在"}});
  page = Render("posts/404.html", member);
  // The name holds angle brackets to prove escaping: the escaped form must appear and the raw one
  // must not.
  EXPECT_NE(page.find("&lt;小明&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<小明>"), std::string::npos);
  EXPECT_NE(page.find("/admin/"), std::string::npos);
  EXPECT_NE(page.find("该标签不存在"), std::string::npos);
}

// Renders the layout by itself, with the flags and the current path a staff member's page would
// have.
TEST_F(ShippedThemeTest, BackOfficeLayoutRenders) {
  json staff = SiteData();
  staff.update({{"IsAdmin", true},
                {"CurrentPath", "/admin/users"},
                {"Username", "站长"},
                {"RoleDisplayName", "站长"},
                {"CanManageUsers", true},
                {"CanManageSettings", true},
                {"Title", "用户管理"}});
  std::string page = Render("admin/layouts/base.html", staff);
  EXPECT_NE(page.find("/admin/settings/brand"), std::string::npos);
  // Some navigation entry has to be marked as current for the path /admin/users.
  EXPECT_NE(page.find("aria-current=\"page\""), std::string::npos);
}

TEST(ShippedThemeDiscoveryTest, ShippedThemeIsListed) {
  auto themes = DiscoverThemes("templates");
  ASSERT_TRUE(themes.has_value());
  // Exactly one entry: any other folder under templates/ being taken for a theme would fail here.
  ASSERT_EQ(themes->size(), 1u);
  EXPECT_EQ((*themes)[0].Dir, "Tessel-2026");
}

}  // namespace
}  // namespace lv::theme
