/*
 * Writes small .env files into a per-test temporary directory, loads them with LoadDotEnv and
 * reads the process environment back. That environment is shared by the whole process, so the
 * tests that set variables hand the names to an EnvRestorer before clearing them. A table of cases
 * covers parsing and precedence, and separate tests cover the line-length limit and paths that
 * cannot be read.
 */
#include "config/dotenv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/env_restorer.h"

namespace lv::config {
namespace {

using OptText = std::optional<std::string>;

using lv::testing::EnvRestorer;

OptText Env(const std::string& name) { return EnvRestorer::Get(name); }

class DotEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dotenv_test.XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string, and
    // dir_ is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& text) {
    const auto path = (dir_ / ".env").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Binary mode keeps "\r\n" as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

struct Case {
  std::string name;
  std::map<std::string, OptText> before;  // environment before loading
  std::string file;
  // nullopt expects the variable to be unset, while "" expects it to be set but empty.
  std::map<std::string, OptText> after;  // expected environment
};

TEST_F(DotEnvTest, ParsesLinesAndKeepsExistingValues) {
  const std::vector<Case> cases = {
      {"comments and blank lines are skipped",
       {{"LVT_A", std::nullopt}},
       "  # LVT_A=1\n\n   \nLVT_A=2\n",
       {{"LVT_A", "2"}}},
      {"key and value are trimmed, inner spaces kept", {}, "LVT_A = b c \t\n", {{"LVT_A", "b c"}}},
      {"quotes are literal",
       {},
       "LVT_A=\"x\"\nLVT_B='y z'\n",
       {{"LVT_A", "\"x\""}, {"LVT_B", "'y z'"}}},
      {"split at the first equals sign", {}, "LVT_A=d=e\n", {{"LVT_A", "d=e"}}},
      {"hash later in a line is part of the value", {}, "LVT_A=x # y\n", {{"LVT_A", "x # y"}}},
      {"line without equals sign is skipped",
       {},
       "LVT_A\nnoequals\nLVT_B=1\n",
       {{"LVT_A", std::nullopt}, {"LVT_B", "1"}}},
      {"export is not understood",
       {},
       "export LVT_A=1\n",
       {{"LVT_A", std::nullopt}, {"export LVT_A", "1"}}},
      {"empty key is skipped", {}, "=1\n  = 2\nLVT_A=3\n", {{"LVT_A", "3"}}},
      {"CRLF line ends and a last line without newline",
       {},
       "LVT_A=1\r\nLVT_B=2",
       {{"LVT_A", "1"}, {"LVT_B", "2"}}},
      {"non-empty environment wins", {{"LVT_A", "real"}}, "LVT_A=file\n", {{"LVT_A", "real"}}},
      {"empty environment value is replaced", {{"LVT_A", ""}}, "LVT_A=file\n", {{"LVT_A", "file"}}},
      {"earlier non-empty line wins", {}, "LVT_A=first\nLVT_A=second\n", {{"LVT_A", "first"}}},
      {"earlier empty line is replaced", {}, "LVT_A=\nLVT_A=second\n", {{"LVT_A", "second"}}},
      {"empty value sets an empty variable", {}, "LVT_A=\n", {{"LVT_A", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const auto& [name, value] : c.before) names.push_back(name);
    for (const auto& [name, value] : c.after) names.push_back(name);
    // Both names join every case, so a value loaded by one case cannot pass for an existing one in
    // the next. Repeated names do no harm to the unsetenv loop.
    names.insert(names.end(), {"LVT_A", "LVT_B"});
    EnvRestorer restore(names);
    for (const auto& name : names) ::unsetenv(name.c_str());
    // This has to follow the clearing loop, which would otherwise wipe the prepared values.
    for (const auto& [name, value] : c.before) EnvRestorer::Put(name, value);

    LoadDotEnv(Write(c.file));

    for (const auto& [name, want] : c.after) EXPECT_EQ(Env(name), want) << name;
  }
}

TEST_F(DotEnvTest, StopsAtOverlongLine) {
  constexpr std::size_t kLimit = 64 * 1024;
  EnvRestorer restore({"LVT_A", "LVT_B", "LVT_C"});
  for (const char* name : {"LVT_A", "LVT_B", "LVT_C"}) ::unsetenv(name);
  // "LVT_A=" takes 6 bytes, so this line is 6 + 65530 = 65536 bytes without its newline, exactly
  // the limit; the next one is 65537.
  const std::string at_limit = "LVT_A=" + std::string(kLimit - 6, 'a');
  const std::string over_limit = "LVT_B=" + std::string(kLimit - 5, 'b');

  LoadDotEnv(Write(at_limit + "\n" + over_limit + "\nLVT_C=1\n"));

  EXPECT_EQ(Env("LVT_A"), std::string(kLimit - 6, 'a'));
  EXPECT_EQ(Env("LVT_B"), std::nullopt);
  EXPECT_EQ(Env("LVT_C"), std::nullopt);  // reading stopped at the long line
}

TEST_F(DotEnvTest, MissingFileIsIgnored) {
  // There is nothing to compare: the test passes when both calls return normally.
  LoadDotEnv((dir_ / "absent.env").string());
  LoadDotEnv(dir_.string());  // a directory cannot be read either
}

}  // namespace
}  // namespace lv::config
