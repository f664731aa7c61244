/*
 * Checks that theme discovery turns a subdirectory with a usable theme.json into an entry and
 * returns the entries ordered by name, that a missing root is an error, and that a theme name must
 * be one plain path component.
 */
#include "theme/theme_info.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lv::theme {
namespace {

// Two of the seven entries written here come back. Malformed JSON, a non-object and a name of the
// wrong type are skipped without failing the call, and the unknown key in a-dir is ignored.
TEST(DiscoverThemesTest, ListsDescribedDirectoriesByName) {
  testing::TempDir dir;
  dir.Write("b-dir/theme.json", R"({"name":"B","dir":"elsewhere","display_name":"乙"})");
  dir.Write("a-dir/theme.json", R"({"name":"A","version":"1.0","unknown":true})");
  dir.Write("broken/theme.json", "{not json");
  dir.Write("array/theme.json", "[1,2]");
  dir.Write("wrong-type/theme.json", R"({"name":5})");
  dir.Write("admin/html/x.html", "");  // no descriptor: not a theme
  dir.Write("loose-file.json", R"({"name":"C"})");

  auto themes = DiscoverThemes(dir.path().string());
  ASSERT_TRUE(themes.has_value());
  ASSERT_EQ(themes->size(), 2u);
  EXPECT_EQ((*themes)[0].Name, "A");
  EXPECT_EQ((*themes)[0].Dir, "a-dir");
  EXPECT_EQ((*themes)[0].Version, "1.0");
  EXPECT_EQ((*themes)[1].Name, "B");
  EXPECT_EQ((*themes)[1].Dir, "b-dir");  // the directory wins over "dir"
  EXPECT_EQ((*themes)[1].DisplayName, "乙");
}

TEST(DiscoverThemesTest, MissingRootIsAnError) {
  EXPECT_FALSE(DiscoverThemes("/nonexistent/templates").has_value());
}

TEST(ThemeNameTest, OnlyPlainDirectoryNames) {
  for (const char* ok : {"Tessel-2026", "Minimal", "a.b"}) EXPECT_TRUE(IsThemeDirName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"})
    EXPECT_FALSE(IsThemeDirName(bad)) << bad;
}

}  // namespace
}  // namespace lv::theme
