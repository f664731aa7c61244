// Template loading, asset versions and the atomic theme switch.
#include "theme/templates.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/temp_dir.h"

namespace lv::theme {
namespace {

// Runs the test in a temporary working directory holding templates/.
class ThemeDirTest : public ::testing::Test {
 protected:
  // The templates are found relative to the working directory, which belongs to the whole process,
  // so the old one is saved before the switch. TearDown restores it before dir_ is destroyed and
  // its directory deleted.
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  // Builds a complete small theme. The marker and the Title value end up inside the layout's main
  // element, so a page tells which theme rendered it. The stylesheet text contains the theme name,
  // so two themes also have different asset versions.
  void WriteTheme(const std::string& name, const std::string& marker) {
    dir_.Write("templates/" + name + "/theme.json", R"({"name":")" + name + R"("})");
    dir_.Write("templates/" + name + "/html/layouts/base.html",
               "<main>{% block content %}{% endblock %}</main>");
    dir_.Write("templates/" + name + "/html/posts/404.html",
               "{% extends \"layouts/base.html\" %}{% block content %}" + marker +
                   " {{ Title }}{% endblock %}");
    // Neither this file nor shout.HTML would compile, because the expression is never closed. A
    // successful Load therefore proves that only names ending in exactly .html are parsed.
    dir_.Write("templates/" + name + "/html/partials/head.tmpl", "{{ broken");
    dir_.Write("templates/" + name + "/html/shout.HTML", "{{ broken");
    dir_.Write("templates/" + name + "/static/css/base.css", name + "{}");
  }

  // The default argument is a JSON null, which is replaced by an empty object before rendering. A
  // failed render is recorded as a test failure, but the helper still returns whatever was
  // written.
  std::string Render(const ThemeTemplates& t, const std::string& name, nlohmann::json data = {}) {
    std::string out;
    auto ok = t.Render(name, data.is_null() ? nlohmann::json::object() : data, nullptr, &out);
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().message());
    return out;
  }

  testing::TempDir dir_;
  std::filesystem::path old_cwd_;
};

// Theme pages are named by their path below html/, while pages of the admin root get the prefix
// admin/.
TEST_F(ThemeDirTest, LoadsHtmlFilesOfBothRootsUnderTheirNames) {
  WriteTheme("One", "ONE");
  dir_.Write("templates/admin/html/dashboard/index.html",
             "后台 {{ assetV(\"/admin/static/a.js\") }}");
  dir_.Write("templates/admin/static/a.js", "console.log(1)");
  AssetHashes assets;
  ThemeTemplates t(assets);
  ASSERT_TRUE(t.Load("One").has_value());
  EXPECT_EQ(Render(t, "posts/404.html", {{"Title", "<b>"}}), "<main>ONE &lt;b&gt;</main>");

  const std::string js = "console.log(1)";
  // The expected version is the CRC-32 of the file's bytes in lower-case hex, worked out here with
  // zlib independently of AssetHashes.
  std::string crc = fmt::format(
      "{:x}", crc32(0L, reinterpret_cast<const Bytef*>(js.data()), static_cast<uInt>(js.size())));
  EXPECT_EQ(Render(t, "admin/dashboard/index.html"), "后台 " + crc);
}

TEST_F(ThemeDirTest, AssetVersionsAreCrcOfScriptsAndStylesOnly) {
  WriteTheme("One", "ONE");
  dir_.Write("templates/One/static/img/logo.png", "png");
  dir_.Write("templates/shared/static/js/app.js", "export {}");
  AssetHashes assets;
  // Given only the theme directory, Compute also covers templates/shared, whose files are looked
  // up under /shared/static/.
  assets.Compute("templates/One");
  const std::string css = "One{}";
  // The length 5 is that of the stylesheet text One{}.
  EXPECT_EQ(assets.AssetV("/static/css/base.css"),
            fmt::format("{:x}", crc32(0L, reinterpret_cast<const Bytef*>(css.data()), 5)));
  EXPECT_NE(assets.AssetV("/shared/static/js/app.js"), "0");
  // A version of 0 means that no hash is known: for an image, for a path with a query string still
  // attached, and for a missing file.
  EXPECT_EQ(assets.AssetV("/static/img/logo.png"), "0");
  EXPECT_EQ(assets.AssetV("/static/css/base.css?v=1"), "0");
  EXPECT_EQ(assets.AssetV("/nope.js"), "0");

  // An edit shows only after the next computation.
  std::string before = assets.AssetV("/static/css/base.css");
  dir_.Write("templates/One/static/css/base.css", "changed{}");
  EXPECT_EQ(assets.AssetV("/static/css/base.css"), before);
  assets.Compute("templates/One");
  EXPECT_NE(assets.AssetV("/static/css/base.css"), before);
}

// The asset versions change with the templates or not at all: the pages
// still rendered from the old set must link the old files' versions.
TEST_F(ThemeDirTest, FailedReloadKeepsTheOldSetAndItsAssetVersions) {
  // Bad fails to compile because its if tag has no condition. Its stylesheet differs from that of
  // One, so a version taken over from the failed reload would show in the last comparison.
  WriteTheme("One", "ONE");
  dir_.Write("templates/admin/html/x.html", "x");
  dir_.Write("templates/Bad/html/posts/404.html", "{% if %}");
  dir_.Write("templates/Bad/static/css/base.css", "bad{}");
  AssetHashes assets;
  ThemeTemplates t(assets);
  ASSERT_TRUE(t.Load("One").has_value());
  std::string one_css = assets.AssetV("/static/css/base.css");

  auto failed = t.Reload("Bad");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().message().find("posts/404.html"), std::string::npos)
      << failed.error().message();
  EXPECT_NE(Render(t, "posts/404.html").find("ONE"), std::string::npos);
  EXPECT_EQ(assets.AssetV("/static/css/base.css"), one_css);

  // A theme that does not exist and a name that climbs out of templates/ both give an error.
  EXPECT_FALSE(t.Reload("Missing").has_value());
  EXPECT_FALSE(t.Reload("../One").has_value());
}

TEST_F(ThemeDirTest, RendersDuringAReloadUseOneWholeSet) {
  WriteTheme("One", "ONE");
  WriteTheme("Two", "TWO");
  dir_.Write("templates/admin/html/x.html", "x");
  AssetHashes assets;
  ThemeTemplates t(assets);
  ASSERT_TRUE(t.Load("One").has_value());

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  // Title is absent from the data and renders as nothing, so the two valid pages end in a space
  // after the marker. Any other output, or a render error, counts as bad.
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        std::string out;
        if (!t.Render("posts/404.html", nlohmann::json::object(), nullptr, &out) ||
            (out != "<main>ONE </main>" && out != "<main>TWO </main>")) {
          ++bad;
        }
      }
    });
  }
  // One is loaded first and even rounds load Two, so each of the 20 reloads really changes the
  // theme under the readers.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(t.Reload(i % 2 ? "One" : "Two").has_value());
  // The readers loop until this flag is set, so it must come before the joins. The count is read
  // once they have all finished.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace lv::theme
