// The owner's site settings through the real route table: writes reaching
// the table and the running process, refusals that change nothing, the
// way back to a default, and theme switches while pages render.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/app_fixture.h"
#include "support/temp_dir.h"
#include "theme/asset_hashes.h"
#include "theme/templates.h"

namespace lv::sitesettings {
namespace {

namespace fs = std::filesystem;
using ::lv::testing::Reply;
using nlohmann::json;

// Sends the owner's requests through the app's routes and checks what each one left behind: the
// reply, the row in site_settings, the running settings object and, for themes, the rendered page.
// SetUp first moves the process into a temporary directory holding two complete themes and one
// without a descriptor, then starts the app fixture and signs up the owner, whose session the
// requests carry. The theme switching tests also put real templates into the router and connect
// the reloader that a switch calls. They hand the fixture's own renderer back at the end, because
// the templates are locals of the test.
class SiteSettingsTest : public ::lv::testing::AppFixture {
 protected:
  void SetUp() override {
    // Taken before the move: TearDown returns here, and the broken theme fixture is found relative
    // to it.
    previous_ = fs::current_path();
    fs::current_path(dir_.path());  // themes are found under ./templates
    WriteTheme("Tessel-2026", "ONE");
    WriteTheme("Second", "TWO");
    // There is no theme.json here, so this directory must be refused as a theme and left out of
    // the listing.
    dir_.Write("templates/NoDescriptor/html/posts/404.html", "x");
    // Comes after the move and the theme files, so that anything the app looks up under
    // ./templates finds them.
    AppFixture::SetUp();
    owner_ = SignUp("owner@example.com", "owner");
  }
  // The working directory belongs to the whole process, so a later test would otherwise start
  // inside this test's directory.
  void TearDown() override { fs::current_path(previous_); }

  // The word ends up in both the page and the stylesheet. With "ONE" the home page is
  // "<main>ONE</main>" and the CSS "ONE{}", so a reply shows which theme rendered it, and two
  // themes never share the same CSS content.
  void WriteTheme(const std::string& dir, const std::string& word) {
    dir_.Write("templates/" + dir + "/theme.json",
               json({{"name", dir}, {"display_name", word}, {"version", "1.0"}}).dump());
    dir_.Write("templates/" + dir + "/html/home/index.html", "<main>" + word + "</main>");
    dir_.Write("templates/" + dir + "/static/css/base.css", word + "{}");
  }
  // The path is a suffix: empty for the generic write, "/bool" for switches, "/theme" for a theme
  // change.
  Reply Put(const std::string& path, const json& body) {
    return Do("PUT", "/api/admin/site-settings" + path, body.dump(), {.sid = owner_.sid});
  }
  // Reads the table directly rather than through settings_, so a value held only in memory cannot
  // pass for a stored one. No row gives nullopt, which is different from a row holding an empty
  // string.
  std::optional<std::string> Stored(const std::string& key) {
    auto row = db_.pool().ExecOne("SELECT value FROM site_settings WHERE key = $1", db::Args(key));
    if (!row) return std::nullopt;
    return std::string((*row)[0].c_str());
  }

  ::lv::testing::TempDir dir_;
  fs::path previous_;
  Account owner_;
};

TEST_F(SiteSettingsTest, WritesReachTheTableAndTheRunningProcess) {
  ASSERT_EQ(Put("", {{"key", "site.name"}, {"value", "新站名"}}).status, 200);
  EXPECT_EQ(Stored("site.name"), "新站名");
  EXPECT_EQ(settings_->SiteInfo().SiteName, "新站名");
  // An empty value is a value: the row exists and holds "", unlike the reset below, which removes
  // the row.
  ASSERT_EQ(Put("", {{"key", "site.icp_number"}, {"value", ""}}).status, 200);
  EXPECT_EQ(Stored("site.icp_number"), "");

  // The text is normalised on the way in: "False" is accepted and stored as "false".
  ASSERT_EQ(Put("/bool", {{"key", "registration.enabled"}, {"value", "False"}}).status, 200);
  EXPECT_EQ(Stored("registration.enabled"), "false");
  EXPECT_FALSE(settings_->IsRegistrationEnabled());

  Reply all = Do("GET", "/api/admin/site-settings", "", {.sid = owner_.sid, .csrf = false});
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body["data"]["all"]["site.name"], "新站名");
  EXPECT_EQ(all.body["data"]["audit"]["enabled"], false);
  // The defaults stay as they are while site.name is overridden, so the reply shows both the
  // current value and what a reset would bring back.
  EXPECT_EQ(all.body["data"]["defaults"]["site.name"], "Tessel");

  // The way back: the stored value goes, the default answers again.
  Reply reset = Do("DELETE", "/api/admin/site-settings?key=site.name", "", {.sid = owner_.sid});
  ASSERT_EQ(reset.status, 200) << reset.text;
  EXPECT_EQ(reset.body["message"], "已恢复默认值");
  EXPECT_EQ(Stored("site.name"), std::nullopt);
  EXPECT_EQ(settings_->SiteInfo().SiteName, "Tessel");
}

TEST_F(SiteSettingsTest, RefusalsChangeNothing) {
  // Each case fails at a different check. On "/bool", a JSON true is a malformed request because
  // the value must be text, "yes" is text but no boolean, and "true" for site.name is a boolean
  // for a key that is not a switch.
  struct Case {
    const char* path;
    json body;
    const char* message;
  } cases[] = {
      {"", {{"key", "site.nmae"}, {"value", "x"}}, "未知的设置项"},
      {"", {{"key", ""}, {"value", "x"}}, "参数错误"},
      {"", {{"key", "registration.guidelines_timer"}, {"value", "0"}}, "请输入 1 到 86400 之间的整数"},
      {"", {{"key", "registration.guidelines_timer"}, {"value", "abc"}}, "请输入 1 到 86400 之间的整数"},
      {"", {{"key", "password.strength"}, {"value", "extreme"}}, "密码强度只能是 low、medium、high 或 very_high"},
      {"", {{"key", "site.privacy_url"}, {"value", "javascript:alert(1)"}}, "链接需以 http://、https:// 或 / 开头"},
      {"", {{"key", "site.contact_email"}, {"value", "nope"}}, "邮箱格式不正确"},
      {"", {{"key", "site.theme"}, {"value", "../etc"}}, "主题不存在"},
      {"", {{"key", "site.theme"}, {"value", "NoDescriptor"}}, "主题不存在"},
      {"", {{"key", "maintenance.enabled"}, {"value", "perhaps"}}, "值必须为 true 或 false"},
      {"/bool", {{"key", "maintenance.enabled"}, {"value", true}}, "参数错误"},
      {"/bool", {{"key", "maintenance.enabled"}, {"value", "yes"}}, "值必须为 true 或 false"},
      {"/bool", {{"key", "site.name"}, {"value", "true"}}, "该设置项不是开关"},
      {"/bool", {{"key", "no.such"}, {"value", "true"}}, "未知的设置项"},
      {"/theme", {{"theme", "../Second"}}, "主题不存在"},
      {"/theme", {{"theme", "NoDescriptor"}}, "主题不存在"},
      {"/theme", {{"theme", 1}}, "参数错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    Reply r = Put(c.path, c.body);
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  // One count after the loop covers every case, since a single refused write that still stored its
  // value would leave a row.
  EXPECT_EQ(db_.pool().ExecOne("SELECT count(*) FROM site_settings").value()[0].as<int>(), 0);
  EXPECT_EQ(Do("DELETE", "/api/admin/site-settings?key=no.such", "", {.sid = owner_.sid}).status,
            400);
}

TEST_F(SiteSettingsTest, BoolReadsAndThemesListing) {
  auto get = [&](const std::string& query) {
    return Do("GET", "/api/admin/site-settings/bool?" + query, "", {.sid = owner_.sid, .csrf = false});
  };
  // The configuration answers while nothing is stored. Once SetBool stores false, that wins over
  // the configured true.
  cfg_.audit.bio_audit = true;
  EXPECT_EQ(get("key=audit.bio_audit").body["data"]["value"], true);
  ASSERT_TRUE(settings_->SetBool("audit.bio_audit", false));
  EXPECT_EQ(get("key=audit.bio_audit").body["data"]["value"], false);
  EXPECT_EQ(get("key=registration.enabled&default=true").body["data"]["value"], true);
  EXPECT_EQ(get("").body["message"], "缺少 key 参数");

  Reply themes = Do("GET", "/api/admin/site-settings/themes", "", {.sid = owner_.sid, .csrf = false});
  ASSERT_EQ(themes.status, 200);
  // Two of the three directories: NoDescriptor is not listed.
  ASSERT_EQ(themes.body["data"]["themes"].size(), 2u);
  // Second comes first although it was written after Tessel-2026, so the order is not that of
  // creation.
  EXPECT_EQ(themes.body["data"]["themes"][0]["dir"], "Second");
  EXPECT_EQ(themes.body["data"]["current"], "Tessel-2026");
}

TEST_F(SiteSettingsTest, ASwitchUnderLoadRendersWholePagesOfOneThemeOrTheOther) {
  theme::AssetHashes assets;
  theme::ThemeTemplates templates(assets);
  dir_.Write("templates/admin/html/x.html", "x");
  ASSERT_TRUE(templates.Load("Tessel-2026"));
  // From here pages come from real theme files instead of the fixture's renderer, and a switch
  // reloads these same templates while the readers use them.
  router_.SetRenderer(&templates);
  app_->SetThemeReloader([&](const std::string& t) { return templates.Reload(t); });

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, seen_two{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        Reply r = Do("GET", "/");
        // A page must be entirely one theme's. An error, an empty body or a mixture counts as bad.
        if (r.status != 200 || (r.text != "<main>ONE</main>" && r.text != "<main>TWO</main>")) ++bad;
        if (r.text == "<main>TWO</main>") ++seen_two;
      }
    });
  }
  // The pages go from ONE to TWO, back to ONE and to TWO again, so switching back is covered and
  // the stored name at the end is known.
  for (const char* theme : {"Second", "Tessel-2026", "Second"}) {
    Reply r = Put("/theme", {{"theme", theme}});
    EXPECT_EQ(r.status, 200) << r.text;
  }
  stop = true;
  // The readers must be finished before the renderer is replaced and before the templates and
  // counters they use go out of scope.
  for (auto& t : readers) t.join();
  router_.SetRenderer(&renderer_);
  EXPECT_EQ(bad.load(), 0);
  // Without this the test could pass with readers that never met the new theme.
  EXPECT_GT(seen_two.load(), 0);
  EXPECT_EQ(Stored("site.theme"), "Second");
  EXPECT_EQ(assets.AssetV("/static/css/base.css").empty(), false);
}

// A theme whose templates do not compile (the Broken fixture): neither way
// of switching to it stores its name, the pages stay on the old templates
// and asset versions; a good theme set through the generic write is loaded
// like a switch.
TEST_F(SiteSettingsTest, AThemeThatFailsToLoadIsNeverStored) {
  // The source needs previous_ because a relative path would now resolve inside the temporary
  // directory.
  fs::copy(previous_ / "tests/fixtures/themes/Broken", dir_.path() / "templates/Broken",
           fs::copy_options::recursive);
  theme::AssetHashes assets;
  theme::ThemeTemplates templates(assets);
  dir_.Write("templates/admin/html/x.html", "x");
  ASSERT_TRUE(templates.Load("Tessel-2026"));
  // The version before any switch: it must survive both refusals and change with the good theme,
  // whose CSS is "TWO{}" instead of "ONE{}".
  const std::string version = assets.AssetV("/static/css/base.css");
  router_.SetRenderer(&templates);
  app_->SetThemeReloader([&](const std::string& t) { return templates.Reload(t); });

  struct Case {
    std::string path;
    json body;
  } broken[] = {
      {"/theme", {{"theme", "Broken"}}},
      {"", {{"key", "site.theme"}, {"value", "Broken"}}},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.body.dump());
    Reply r = Put(c.path, c.body);
    // A 500 and not the 400 of an unknown theme: the directory is accepted as a theme, and the
    // failure comes from loading it.
    EXPECT_EQ(r.status, 500) << r.text;
    EXPECT_EQ(r.body["message"], "主题切换失败");
    EXPECT_EQ(Stored("site.theme"), std::nullopt);
    EXPECT_EQ(settings_->ThemeName(), "Tessel-2026");
    EXPECT_EQ(Do("GET", "/").text, "<main>ONE</main>");
    EXPECT_EQ(assets.AssetV("/static/css/base.css"), version);
  }

  // The generic write must reload the templates as well as store the name, or the page would still
  // say ONE.
  Reply generic = Put("", {{"key", "site.theme"}, {"value", "Second"}});
  EXPECT_EQ(generic.status, 200) << generic.text;
  EXPECT_EQ(Stored("site.theme"), "Second");
  EXPECT_EQ(Do("GET", "/").text, "<main>TWO</main>");
  EXPECT_NE(assets.AssetV("/static/css/base.css"), version);
  router_.SetRenderer(&renderer_);
}

}  // namespace
}  // namespace lv::sitesettings
