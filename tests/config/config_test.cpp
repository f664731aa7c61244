/*
 * Checks how a YAML file, a .env file and the process environment are merged into one Config, and
 * how bad input is reported. Each fixture test gets its own temporary directory and a cleared
 * environment, and LoadWith clears again for every table row so that rows cannot influence one
 * another. Tables with mixed field types read them through a getter that returns text. Errors come
 * in two kinds, told apart by their prefix: files that cannot be read and values that cannot be
 * converted. Load itself is run in child processes, since it can end the process.
 */
#include "config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/env_restorer.h"

namespace lv::config {
namespace {

using OptText = std::optional<std::string>;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every variable the tests or the loader may set; the fixture clears them
// first (a developer's shell may hold DATABASE_HOST) and restores them after.
const std::vector<std::string> kVariables = {"SERVER_PORT",
                                             "SERVER_MODE",
                                             "SERVER_COOKIE_SECURE",
                                             "SERVER_TIMEZONE",
                                             "SERVER_THREADS",
                                             "SERVER_MAX_IN_FLIGHT",
                                             "SERVER_TRUSTED_PROXIES",
                                             "DATABASE_HOST",
                                             "DATABASE_PORT",
                                             "DATABASE_USER",
                                             "DATABASE_PASSWORD",
                                             "DATABASE_DBNAME",
                                             "DATABASE_SSLMODE",
                                             "DATABASE_POOL_SIZE",
                                             "DATABASE_POOL_WAIT_SECONDS",
                                             "SESSION_IDLE_TIMEOUT",
                                             "SESSION_REMEMBER_TIMEOUT",
                                             "SESSION_CLEANUP_INTERVAL",
                                             "REDIS_ENABLED",
                                             "REDIS_HOST",
                                             "REDIS_PORT",
                                             "REDIS_PASSWORD",
                                             "REDIS_DB",
                                             "BCRYPT_COST",
                                             "ROLES_LEVELS",
                                             "ROLES_LEVELS_ADMIN",
                                             "ROLES_NAMES_ADMIN",
                                             "ROLES_PERMISSIONS_OPERABLE_ROLES",
                                             "ROLES_PERMISSIONS_OPERABLE_ROLES_OWNER",
                                             "AUDIT_ENABLED",
                                             "AUDIT_USERNAME_AUDIT",
                                             "AUDIT_AVATAR_AUDIT",
                                             "AUDIT_BIO_AUDIT"};

using lv::testing::EnvRestorer;

// The overloads turn a field into text so that one table can hold expectations for switches,
// numbers and lists.
std::string Str(bool value) { return value ? "true" : "false"; }
std::string Str(int value) { return std::to_string(value); }
// Items are joined by commas inside brackets, so {"a", "b"} gives "[a,b]" and an empty list gives
// "[]".
std::string Str(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return "[" + out + "]";
}

using Getter = std::function<std::string(const Config&)>;

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& name : kVariables) ::unsetenv(name.c_str());
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the name of the directory that was created.
    std::string pattern = (std::filesystem::temp_directory_path() / "config_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string ConfigPath() const { return (dir_ / "config.yaml").string(); }
  std::string DotEnvPath() const { return (dir_ / ".env").string(); }

  void WriteConfig(const std::string& yaml) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadConfig opens the file. Binary mode keeps line ends exactly as the test wrote them.
    std::ofstream(ConfigPath(), std::ios::binary) << yaml;
  }
  void WriteDotEnv(const std::string& text) {
    std::ofstream(DotEnvPath(), std::ios::binary) << text;
  }

  // Loads config.yaml with the given variables set; a fresh .env per case.
  Result<Config> LoadWith(const std::string& yaml, const std::map<std::string, OptText>& env = {},
                          const OptText& dotenv = std::nullopt) {
    // The previous row's variables have to go first, including those the loader may have set from
    // a .env file; left in place, they would count as real environment values for this row.
    for (const auto& name : kVariables) ::unsetenv(name.c_str());
    for (const auto& [name, value] : env) EnvRestorer::Put(name, value);
    // Removing the old file first makes nullopt mean "no .env at all" rather than "the one from
    // the previous row". Removing a file that does not exist is not an error.
    std::filesystem::remove(DotEnvPath());
    if (dotenv) WriteDotEnv(*dotenv);
    WriteConfig(yaml);
    return LoadConfig(ConfigPath(), DotEnvPath());
  }

  // As a member this is constructed before SetUp runs, so it exists before the variables are first
  // cleared.
  EnvRestorer restore_{kVariables};
  std::filesystem::path dir_;
};

TEST_F(ConfigTest, ExampleFileLoadsAsWritten) {
  // The example file lies in the source tree, which need not be the working directory of the test.
  // Without the variable the current directory is used.
  const char* source_dir = std::getenv("LV_SOURCE_DIR");
  const std::string path = std::string(source_dir ? source_dir : ".") + "/config.example.yaml";
  // The .env path points into the fresh temporary directory, where no such file exists, so the
  // values below come from the example file alone.
  const auto cfg = LoadConfig(path, DotEnvPath());
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();

  EXPECT_EQ(cfg->server.port, "8080");
  EXPECT_EQ(cfg->server.mode, "release");
  EXPECT_FALSE(cfg->server.cookie_secure);
  EXPECT_EQ(cfg->server.timezone, "Asia/Shanghai");
  EXPECT_EQ(cfg->database.DSN(),
            "host=127.0.0.1 port=54320 user=lumenvale password=lumenvale dbname=lumenvale "
            "sslmode=disable");
  // The two timeouts are minutes and the cleanup interval is seconds: 1440 is one day, 43200 is
  // thirty days and 300 is five minutes.
  EXPECT_EQ(cfg->session.idle_timeout, 1440);
  EXPECT_EQ(cfg->session.remember_timeout, 43200);
  EXPECT_EQ(cfg->session.cleanup_interval, 300);
  EXPECT_FALSE(cfg->redis.enabled);
  EXPECT_EQ(cfg->redis.host, "127.0.0.1");
  EXPECT_EQ(cfg->redis.port, "6379");
  EXPECT_EQ(cfg->redis.password, "");
  EXPECT_EQ(cfg->redis.db, 0);
  EXPECT_EQ(cfg->bcrypt.cost, 10);
  EXPECT_EQ(cfg->roles.levels, (std::map<std::string, int>{
                                   {"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}}));
  EXPECT_EQ(cfg->roles.names,
            (std::map<std::string, std::string>{
                {"user", "用户"}, {"moderator", "版主"}, {"admin", "管理员"}, {"owner", "站长"}}));
  EXPECT_EQ(cfg->roles.permissions.operable_roles,
            (std::map<std::string, std::vector<std::string>>{
                {"owner", {"admin", "moderator", "user"}}, {"admin", {"moderator", "user"}}}));
  EXPECT_FALSE(cfg->audit.enabled);
  EXPECT_TRUE(cfg->audit.username_audit);
  EXPECT_TRUE(cfg->audit.avatar_audit);
  EXPECT_TRUE(cfg->audit.bio_audit);
}

// An empty file is valid, and the loader fills in no defaults: missing text is "", numbers are 0,
// switches are off and lists are empty. The second file shows that this holds for a missing key
// inside a present section as well as for missing sections.
TEST_F(ConfigTest, AbsentKeysAreZero) {
  for (const std::string yaml : {"", "server:\n  port: \"1\"\n"}) {
    const auto cfg = LoadWith(yaml);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
    EXPECT_EQ(cfg->server.mode, "");
    EXPECT_EQ(cfg->server.threads, 0);
    EXPECT_TRUE(cfg->server.trusted_proxies.empty());
    EXPECT_EQ(cfg->database.host, "");
    EXPECT_EQ(cfg->session.idle_timeout, 0);
    EXPECT_FALSE(cfg->redis.enabled);
    EXPECT_TRUE(cfg->roles.levels.empty());
    EXPECT_FALSE(cfg->audit.bio_audit);
  }
}

TEST_F(ConfigTest, PrecedenceAndEmptyValues) {
  struct Case {
    std::string name;
    bool key_in_file;
    OptText dotenv;  // .env content, nullopt for no file
    OptText real;    // DATABASE_PASSWORD before loading
    std::string want;
  };
  const std::vector<Case> cases = {
      {"file only", true, std::nullopt, std::nullopt, "file"},
      {"absent everywhere", false, std::nullopt, std::nullopt, ""},
      {".env over file", true, "DATABASE_PASSWORD=dot\n", std::nullopt, "dot"},
      {"real environment over .env and file", true, "DATABASE_PASSWORD=dot\n", "real", "real"},
      {"empty real value: .env applies", true, "DATABASE_PASSWORD=dot\n", "", "dot"},
      {"empty real value, no .env: file applies", true, std::nullopt, "", "file"},
      {"empty .env value: file applies", true, "DATABASE_PASSWORD=\n", std::nullopt, "file"},
      {"bound key needs no file key", false, "DATABASE_PASSWORD=dot\n", std::nullopt, "dot"},
  };
  for (const auto& c : cases) {
    // The trace adds the row's name to each failure in this pass, which the checks below do not
    // print themselves.
    SCOPED_TRACE(c.name);
    // "server: {}" keeps the file a valid mapping while leaving out the whole database section.
    const std::string yaml = c.key_in_file ? "database:\n  password: file\n" : "server: {}\n";
    const auto cfg = LoadWith(yaml, {{"DATABASE_PASSWORD", c.real}}, c.dotenv);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
    EXPECT_EQ(cfg->database.password, c.want);
  }
}

// Some keys are bound to their variable and take it even when the file does not mention them, such
// as database.host and redis.db. Others are overridden only if the file already has the key:
// SESSION_IDLE_TIMEOUT=30 gives 30 over "idle_timeout: 1440", but 0 when the section holds only
// remember_timeout. Keys that hold lists ignore the environment.
TEST_F(ConfigTest, EnvironmentOverrides) {
  struct Case {
    std::string name;
    std::string yaml;
    std::map<std::string, OptText> env;
    Getter get;
    std::string want;
  };
  // Named because several rows read this same field and differ only in what the file contains.
  const Getter idle = [](const Config& c) { return Str(c.session.idle_timeout); };
  const std::vector<Case> cases = {
      {"DATABASE_HOST without a database section",
       "server: {}\n",
       {{"DATABASE_HOST", "db.internal"}},
       [](const Config& c) { return c.database.host; },
       "db.internal"},
      {"SERVER_PORT without a server section",
       "",
       {{"SERVER_PORT", "9000"}},
       [](const Config& c) { return c.server.port; },
       "9000"},
      {"REDIS_ENABLED=1 turns Redis on",
       "",
       {{"REDIS_ENABLED", "1"}},
       [](const Config& c) { return Str(c.redis.enabled); },
       "true"},
      {"REDIS_DB over the file",
       "redis:\n  db: 0\n",
       {{"REDIS_DB", "7"}},
       [](const Config& c) { return Str(c.redis.db); },
       "7"},
      {"SESSION_IDLE_TIMEOUT with the key in the file",
       "session:\n  idle_timeout: 1440\n",
       {{"SESSION_IDLE_TIMEOUT", "30"}},
       idle,
       "30"},
      {"SESSION_IDLE_TIMEOUT with the section lacking the key",
       "session:\n  remember_timeout: 1\n",
       {{"SESSION_IDLE_TIMEOUT", "30"}},
       idle,
       "0"},
      {"SESSION_IDLE_TIMEOUT without a session section",
       "server: {}\n",
       {{"SESSION_IDLE_TIMEOUT", "30"}},
       idle,
       "0"},
      {"file keys match without regard to case",
       "Session:\n  Idle_Timeout: 5\n",
       {{"SESSION_IDLE_TIMEOUT", "30"}},
       idle,
       "30"},
      {"deployment key overridden when in the file",
       "server:\n  threads: 2\n",
       {{"SERVER_THREADS", "4"}},
       [](const Config& c) { return Str(c.server.threads); },
       "4"},
      {"deployment key not bound",
       "",
       {{"DATABASE_POOL_SIZE", "8"}},
       [](const Config& c) { return Str(c.database.pool_size); },
       "0"},
      {"scalar map entry overridden",
       "roles:\n  levels:\n    Admin: 3\n",
       {{"ROLES_LEVELS_ADMIN", "9"}},
       [](const Config& c) { return Str(c.roles.levels.at("admin")); },
       "9"},
      {"list-valued keys ignore the environment",
       "server:\n  trusted_proxies: [10.0.0.1]\nroles:\n  permissions:\n    operable_roles:\n"
       "      owner: [admin]\n",
       {{"SERVER_TRUSTED_PROXIES", "x"},
        {"ROLES_PERMISSIONS_OPERABLE_ROLES", "x"},
        {"ROLES_PERMISSIONS_OPERABLE_ROLES_OWNER", "x"}},
       [](const Config& c) {
         // Both lists are put into one string, so a single expectation covers the proxies and the
         // owner's roles.
         return Str(c.server.trusted_proxies) + Str(c.roles.permissions.operable_roles.at("owner"));
       },
       "[10.0.0.1][admin]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cfg = LoadWith(c.yaml, c.env);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
    EXPECT_EQ(c.get(*cfg), c.want);
  }
}

// Scalars are read leniently. A port keeps its digits as written, so 08080 stays "08080"; switches
// accept forms such as t, yes and 0; "+12" is 12. A single value where a list is expected becomes
// a list of one, and map keys are lowered, so ADMIN is found as "admin".
TEST_F(ConfigTest, LenientConversions) {
  struct Case {
    std::string yaml;
    std::map<std::string, OptText> env;
    Getter get;
    std::string want;
  };
  // The port is text in the record, so this getter needs no Str.
  const Getter port = [](const Config& c) { return c.server.port; };
  const Getter audit = [](const Config& c) { return Str(c.audit.enabled); };
  const std::vector<Case> cases = {
      {"server:\n  port: 8080\n", {}, port, "8080"},
      {"server:\n  port: 08080\n", {}, port, "08080"},
      {"server:\n  mode: true\n", {}, [](const Config& c) { return c.server.mode; }, "true"},
      {"audit:\n  enabled: t\n", {}, audit, "true"},
      {"audit:\n  enabled: False\n", {}, audit, "false"},
      {"audit:\n  enabled: yes\n", {}, audit, "true"},
      {"audit:\n  enabled: false\n", {{"AUDIT_ENABLED", "TRUE"}}, audit, "true"},
      {"audit:\n  enabled: true\n", {{"AUDIT_ENABLED", "0"}}, audit, "false"},
      {"bcrypt:\n  cost: +12\n", {}, [](const Config& c) { return Str(c.bcrypt.cost); }, "12"},
      {"session:\n  idle_timeout: -3\n",
       {},
       [](const Config& c) { return Str(c.session.idle_timeout); },
       "-3"},
      {"roles:\n  Names:\n    ADMIN: 管理员\n",
       {},
       [](const Config& c) { return c.roles.names.at("admin"); },
       "管理员"},
      {"roles:\n  permissions:\n    operable_roles:\n      admin: user\n",
       {},
       [](const Config& c) { return Str(c.roles.permissions.operable_roles.at("admin")); },
       "[user]"},
      {"server:\n  trusted_proxies: [10.0.0.0/8, \"::1\", 192.168.1.1, \"fd00::/8\"]\n",
       {},
       [](const Config& c) { return Str(c.server.trusted_proxies); },
       "[10.0.0.0/8,::1,192.168.1.1,fd00::/8]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto cfg = LoadWith(c.yaml, c.env);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
    EXPECT_EQ(c.get(*cfg), c.want);
  }
}

// The message has to lead the operator to the mistake: it names the key path, in several rows the
// quoted value, and for REDIS_DB=x also the variable it came from. Limits are checked too:
// 99999999999 does not fit an int, and a /33 prefix is longer than an IPv4 address. A negative
// thread count is refused, although a negative idle timeout loads.
TEST_F(ConfigTest, ConversionFailures) {
  struct Case {
    std::string yaml;
    std::map<std::string, OptText> env;
    std::vector<std::string> mentions;  // parts the message must name
  };
  const std::vector<Case> cases = {
      {"", {{"REDIS_DB", "x"}}, {"redis.db", "\"x\"", "REDIS_DB"}},
      {"", {{"REDIS_ENABLED", "maybe"}}, {"redis.enabled", "\"maybe\""}},
      {"redis:\n  db: \" 3\"\n", {}, {"redis.db", "\" 3\""}},
      {"bcrypt:\n  cost: 1.5\n", {}, {"bcrypt.cost", "\"1.5\""}},
      {"session:\n  idle_timeout: 99999999999\n", {}, {"session.idle_timeout"}},
      {"audit:\n  enabled: maybe\n", {}, {"audit.enabled", "\"maybe\""}},
      {"server:\n  port: [1, 2]\n", {}, {"server.port", "list"}},
      {"server:\n  threads: -1\n", {}, {"server.threads"}},
      {"server:\n  trusted_proxies: [10.0.0.0/33]\n",
       {},
       {"server.trusted_proxies", "10.0.0.0/33"}},
      {"server:\n  trusted_proxies: [proxy.local]\n", {}, {"proxy.local"}},
      {"roles:\n  levels: [user]\n", {}, {"roles.levels"}},
      {"roles:\n  levels:\n    admin: high\n", {}, {"roles.levels.admin", "\"high\""}},
      {"roles:\n  permissions:\n    operable_roles:\n      admin: {a: b}\n",
       {},
       {"roles.permissions.operable_roles.admin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto cfg = LoadWith(c.yaml, c.env);
    ASSERT_FALSE(cfg.has_value());
    EXPECT_THAT(cfg.error().message(), StartsWith("解析配置失败: "));
    // The parts are looked for one by one, so the wording and order of the message can change as
    // long as each is still named.
    for (const auto& part : c.mentions) EXPECT_THAT(cfg.error().message(), HasSubstr(part));
  }
}

// Broken YAML and a top level that is a list count as reading failures, with the same prefix as a
// missing file. They do not get the prefix used for values that fail to convert.
TEST_F(ConfigTest, UnreadableFiles) {
  // Written or made by each case; the path handed to LoadConfig.
  const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
      {"missing", [&] { return (dir_ / "absent.yaml").string(); }},
      {"directory", [&] { return dir_.string(); }},
      {"not YAML",
       [&] {
         // The opening bracket is never closed, so the parser fails before any key can be looked
         // up.
         WriteConfig("server: [\n");
         return ConfigPath();
       }},
      {"top level not a mapping",
       [&] {
         WriteConfig("- a\n- b\n");
         return ConfigPath();
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // make() is evaluated before LoadConfig is entered, so the file it writes exists by the time
    // it is read.
    const auto cfg = LoadConfig(make(), DotEnvPath());
    ASSERT_FALSE(cfg.has_value());
    EXPECT_THAT(cfg.error().message(), StartsWith("读取配置文件失败: "));
  }
}

// Values without special characters must stay unquoted; the example file test compares against
// this same plain form.
TEST(DatabaseConfigTest, DsnIsPlainConcatenationOfPlainValues) {
  DatabaseConfig db{.host = "h",
                    .port = "5432",
                    .user = "u",
                    .password = "p",
                    .dbname = "d",
                    .sslmode = "disable"};
  EXPECT_EQ(db.DSN(), "host=h port=5432 user=u password=p dbname=d sslmode=disable");
}

// Values libpq would misread as they stand (empty, spaces, quotes) are
// quoted, and libpq reads back exactly the configured value.
TEST(DatabaseConfigTest, DsnQuotesValuesLibpqWouldMisread) {
  // Each password would go wrong unquoted. After "password=" libpq skips blanks, so an empty value
  // would swallow "dbname=d"; a space ends a value, so "x sslmode=require" would become two
  // settings; and a backslash outside quotes escapes the next character and is lost.
  for (std::string password : {"", "a b'c", "x sslmode=require", "back\\slash"}) {
    DatabaseConfig db{.host = "h",
                      .port = "5432",
                      .user = "u",
                      .password = password,
                      .dbname = "d",
                      .sslmode = "disable"};
    char* err = nullptr;
    // libpq's own parser is the judge here, so the test does not depend on how DSN chooses to
    // quote. It returns null for text it cannot parse.
    PQconninfoOption* opts = PQconninfoParse(db.DSN().c_str(), &err);
    ASSERT_NE(opts, nullptr) << db.DSN() << ": " << (err ? err : "");
    std::map<std::string, std::string> parsed;
    // The array ends with an entry whose keyword is null. It lists every option libpq knows, and
    // those not given in the text have a null val, which cannot be turned into a std::string.
    for (auto* o = opts; o->keyword != nullptr; ++o) {
      if (o->val != nullptr) parsed[o->keyword] = o->val;
    }
    // The values were copied into the map above, so the array can be released before the checks.
    PQconninfoFree(opts);
    EXPECT_EQ(parsed["password"], password) << db.DSN();
    // The neighbouring settings are checked as well, because a badly quoted password would spill
    // into them or swallow them.
    EXPECT_EQ(parsed["dbname"], "d") << db.DSN();
    EXPECT_EQ(parsed["sslmode"], "disable") << db.DSN();
  }
}

TEST(ConfigRecordTest, SessionLifetimes) {
  Config cfg;
  cfg.session.idle_timeout = 15;
  cfg.session.remember_timeout = 600;
  // The record is read through the SessionLifetimes reference to show that code knowing only that
  // type gets the configured minutes, unconverted.
  const SessionLifetimes& lifetimes = cfg;
  EXPECT_EQ(lifetimes.GetIdleTimeout(), 15);
  EXPECT_EQ(lifetimes.GetRememberTimeout(), 600);
}

// The match is exact, so a capital letter or a leading space is refused. The empty mode has to
// pass because it is what a file without server.mode loads as.
TEST(ValidateModeTest, AcceptsKnownModesOnly) {
  for (const std::string mode : {"", "debug", "release", "test"}) {
    EXPECT_TRUE(ValidateMode(mode).has_value()) << mode;
  }
  for (const std::string mode : {"prod", "Release", " debug"}) {
    const auto result = ValidateMode(mode);
    ASSERT_FALSE(result.has_value()) << mode;
    // The value is expected in quotes, which makes a stray blank as in " debug" visible in the
    // message.
    EXPECT_THAT(result.error().message(), HasSubstr("\"" + mode + "\""));
  }
}

using ConfigDeathTest = ConfigTest;

// Load ends the process with status 1 instead of returning an error, so it has to run in a child
// process. The text is matched against what the child wrote to standard error.
TEST_F(ConfigDeathTest, LoadExitsOnMissingFile) {
  EXPECT_EXIT(Load((dir_ / "absent.yaml").string()), ::testing::ExitedWithCode(1),
              "读取配置文件失败");
}

TEST_F(ConfigDeathTest, LoadLogsAndKeepsTheRecord) {
  // In a child process: Load also reads .env from the working directory.
  WriteConfig(
      "server:\n  mode: test\nsession:\n  idle_timeout: 15\n  remember_timeout: 60\n"
      "  cleanup_interval: 30\n");
  // The exit status carries the result out of the child: 0 if the returned record holds the 15
  // minutes from the file, 3 if not. The log line is matched as a regular expression, which is why
  // its brackets, dots and bar are escaped.
  EXPECT_EXIT(
      {
        const Config& cfg = Load(ConfigPath());
        std::exit(cfg.session.idle_timeout == 15 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0),
      "\\[Config\\] Session\\.IdleTimeout=15 min Session\\.RememberTimeout=60 min "
      "Session\\.CleanupInterval=30 s \\| Server\\.Mode=test");
}

}  // namespace
}  // namespace lv::config
