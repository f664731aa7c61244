// The real server binary, started in a scratch working directory against a
// fresh database and spoken to over plain sockets: start-up lines, the static
// routes registered before any guard, and the fatal start-up failures.
#include <absl/time/clock.h>
#include <absl/time/time.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

// POSIX leaves the declaration of environ to the program. It has to stand outside namespace lv,
// because inside it the name would mean a different variable, lv::environ, that nothing defines.
extern char** environ;

namespace lv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;
using Headers = std::map<std::string, std::string>;

// Serves both ways: StartServer waits this long for a listening port, RunToFailure this long for
// the process to give up.
constexpr auto kStartDeadline = std::chrono::seconds(15);
constexpr const char* kCss = "body { color: teal; }\n";
// Each character is its own offset in hex, so a range test can be read off directly: bytes 2 to 5
// are "2345", of 16 in all.
constexpr const char* kJs = "0123456789abcdef";
// Listen port, database host, port and name. The test cluster trusts every
// login, so any password does.
constexpr const char* kConfig = R"(server:
  port: "{}"
  mode: release
  timezone: Asia/Shanghai
  metrics_listen: "127.0.0.1:{}"
  shutdown_timeout: 5
database:
  host: {}
  port: "{}"
  user: postgres
  password: unused
  dbname: {}
  sslmode: disable
  pool_size: 2
roles:
  levels:
    user: 1
    moderator: 2
    admin: 3
    owner: 4
)";

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// text match and not as an exception.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A port nothing listens on right now (the kernel's pick for port 0).
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, which makes bind choose one; getsockname then writes the
  // chosen port back into addr.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    // Zero means failure. StartServer checks for it before it writes the port into the config.
    return 0;
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A connected socket to 127.0.0.1:port, or -1.
int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // A server that never answers ends a read after 10 seconds instead of hanging the test. recv
  // then returns -1, which the read loops treat like the end of the stream, keeping what has
  // arrived.
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

struct HttpResponse {
  // Stays 0 when there was no connection or no complete header block, so a test that compares it
  // with a real status fails plainly.
  int status = 0;
  Headers headers;  // names in lower case
  std::string body;

  // The lookup ignores the case of the name. An absent header and an empty one both give "".
  std::string Header(const std::string& name) const {
    auto it = headers.find(Lower(name));
    return it == headers.end() ? "" : it->second;
  }
};

// One HTTP/1.1 exchange on a fresh connection; the server closes it after the
// answer, so the body is whatever follows the header block.
HttpResponse Exchange(int port, const std::string& method, const std::string& target,
                      const Headers& headers) {
  HttpResponse res;
  int fd = Connect(port);
  if (fd < 0) return res;
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // The read loop below stops when the peer closes. On a connection kept alive it would sit out
  // the receive timeout before returning.
  request += "Connection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, n);
  ::close(fd);

  auto head_end = raw.find("\r\n\r\n");
  // "HTTP/1.1 200" is 12 characters, so this check keeps the status digits at offsets 9 to 11
  // within the text.
  if (head_end == std::string::npos || raw.size() < 12) return res;
  res.status = std::atoi(raw.substr(9, 3).c_str());  // "HTTP/1.1 200 OK"
  std::istringstream lines(raw.substr(0, head_end));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // getline splits at '\n' and leaves the '\r' on. The last header line has none, because the
    // block was cut just before its CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // For a value that is empty or all spaces the search returns npos, and erase(0, npos) clears
    // the string.
    value.erase(0, value.find_first_not_of(' '));
    // A repeated header keeps its last value only, as with several Set-Cookie lines.
    res.headers[Lower(line.substr(0, colon))] = value;
  }
  res.body = raw.substr(head_end + 4);
  return res;
}

// The environment for the child: ours, minus every variable that would
// override a config.yaml key (a developer's shell may hold DATABASE_HOST).
std::vector<std::string> ChildEnvironment() {
  static const char* const kOverriding[] = {"SERVER_", "DATABASE_", "SESSION_", "REDIS_",
                                            "BCRYPT_", "ROLES_",    "AUDIT_"};
  std::vector<std::string> env;
  // The array ends with a null pointer; there is no separate count.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    // The match is on the prefix of "NAME=value", so DATABASE_HOST=db is dropped while PATH and
    // HOME pass through to the child.
    bool overriding = std::any_of(std::begin(kOverriding), std::end(kOverriding),
                                  [&var](const char* p) { return var.starts_with(p); });
    if (!overriding) env.push_back(var);
  }
  return env;
}

// A child process with stdout and stderr in files; stopped on destruction
// (SIGTERM, then SIGKILL when it lingers).
class ChildProcess {
 public:
  ChildProcess(const std::string& binary, const std::filesystem::path& dir)
      : stdout_path_(dir / "stdout.log"), stderr_path_(dir / "stderr.log") {
    // The environment, paths and argv are all built before the fork, since allocating memory in
    // the child afterwards is not async-signal-safe.
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    // envp points into the strings held by env, so env must not change or go away before execve
    // has run. The null pointer pushed next ends the list.
    for (auto& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string dir_text = dir.string(), out = stdout_path_.string(), err = stderr_path_.string();
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};

    pid_ = ::fork();
    if (pid_ == 0) {  // only async-signal-safe calls from here on
      // The logs are opened before the chdir, and O_TRUNC makes each start begin with empty files.
      int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Exit code 127 tells a child that never became the server apart from the server's own
      // failure, which the tests expect as 1. _exit skips the atexit handlers and stdio buffers
      // inherited from the test process.
      if (out_fd < 0 || err_fd < 0 || ::chdir(dir_text.c_str()) != 0) ::_exit(127);
      ::dup2(out_fd, STDOUT_FILENO);
      ::dup2(err_fd, STDERR_FILENO);
      ::execve(binary.c_str(), argv, envp.data());
      ::_exit(127);
    }
  }

  ~ChildProcess() {
    // Once a process has been reaped its pid may belong to another one, so no signal may be sent
    // after exited_ is set.
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGTERM);
    // Three seconds is less than the configured shutdown_timeout of 5, so a long drain is cut by
    // SIGKILL. The blocking waitpid after it leaves no zombie behind.
    if (!WaitExit(std::chrono::seconds(3))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and reap the same pid a second time.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The raw wait status once the process has ended within `limit`.
  std::optional<int> WaitExit(Clock::duration limit) {
    auto deadline = Clock::now() + limit;
    // The body runs before the deadline is looked at, so a limit of zero still polls once;
    // StartServer relies on that. Such a call also sleeps 20 ms if the child is still running.
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // waitpid hands out the status once. A later call gets -1, runs to its limit and returns
        // nullopt, so callers must keep the first result.
        exited_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

  std::string Stdout() const { return ReadFile(stdout_path_); }
  std::string Stderr() const { return ReadFile(stderr_path_); }

 private:
  std::filesystem::path stdout_path_, stderr_path_;
  // Also -1 when fork fails; started() is then false and the destructor does nothing.
  pid_t pid_ = -1;
  bool exited_ = false;
};

// $LV_BINARY_DIR/lumenvale; without the variable, the lumenvale beside the
// tests folder that holds this executable (<build>/tests/server_tests).
std::string ServerBinary() {
  const char* bin_dir = std::getenv("LV_BINARY_DIR");
  // An empty variable counts as unset.
  if (bin_dir != nullptr && *bin_dir != '\0') return std::string(bin_dir) + "/lumenvale";
  // With the error_code overload a failed read gives an empty path instead of throwing. The result
  // is then a bare "lumenvale", which SetUp checks like any other path.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "lumenvale").string();
}

// "host=... port=... user=... dbname=..." -> its fields.
std::map<std::string, std::string> ParseDsn(const std::string& dsn) {
  std::map<std::string, std::string> fields;
  std::istringstream in(dsn);
  // Fields are split at whitespace, so a quoted value with spaces is not supported. The cut is at
  // the first '=', which keeps later ones in the value, and a part without '=' is skipped.
  for (std::string part; in >> part;) {
    auto eq = part.find('=');
    if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
  }
  return fields;
}

// Each test gets its own scratch directory and, if it asks for one, its own database. Files and
// settings are put in place first, then StartServer or RunToFailure spawns the child, and Send
// talks to it.
class ServerBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = ServerBinary();
    // A fatal failure in SetUp keeps the test body from running, so a missing binary is reported
    // once and not as a start-up timeout.
    ASSERT_EQ(::access(binary_.c_str(), X_OK), 0)
        << binary_ << " is missing: build the lumenvale target (or set LV_BINARY_DIR)";
  }

  testing::TestDatabase& Db() {
    // Created on first use, so tests that need no database never make one. Later calls return the
    // same one, which lets a test fill it before StartServer.
    if (!db_) db_ = std::make_unique<testing::TestDatabase>();
    return *db_;
  }

  void WriteConfig(const std::string& db_host, const std::string& db_port,
                   const std::string& db_name) {
    // The arguments fill the placeholders of kConfig in order, so port_ must be set before this
    // call. The metrics port is kept in a member for the test to query.
    if (metrics_port_ == 0) metrics_port_ = FreePort();
    dir_.Write("config.yaml",
               fmt::format(kConfig, port_, metrics_port_, db_host, db_port, db_name));
  }

  void Spawn() { child_ = std::make_unique<ChildProcess>(binary_, dir_.path()); }

  // The smallest theme that loads: one page and one back-office page.
  void WriteTemplates(const std::string& theme) {
    dir_.Write("templates/" + theme + "/html/posts/404.html", "<p>{{ SiteName }}</p>");
    dir_.Write("templates/admin/html/layouts/base.html", "<main></main>");
  }

  // Starts the server over a fresh database with the fixture files and
  // returns once it accepts connections.
  void StartServer() {
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    auto dsn = ParseDsn(Db().dsn());
    WriteConfig(dsn["host"], dsn["port"], dsn["dbname"]);
    dir_.Write("templates/Tessel-2026/static/css/a.css", kCss);
    dir_.Write("templates/admin/static/x.js", kJs);
    WriteTemplates("Tessel-2026");
    Spawn();
    ASSERT_TRUE(child_->started());
    auto deadline = Clock::now() + kStartDeadline;
    while (Clock::now() < deadline) {
      // Polling for an early exit reports a crash at once, together with its log, instead of
      // waiting out the 15 seconds.
      if (child_->WaitExit(Clock::duration::zero())) {
        FAIL() << "server exited during start-up:\n" << child_->Stderr();
      }
      // The probe connects and closes without sending a request, so it adds nothing to requests_.
      if (int fd = Connect(port_); fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "server not listening after 15 s:\n" << child_->Stderr();
  }

  // Runs the binary expecting it to give up: the exit status and stderr.
  std::pair<std::optional<int>, std::string> RunToFailure() {
    Spawn();
    auto status = child_->WaitExit(kStartDeadline);
    return {status, child_->Stderr()};
  }

  HttpResponse Send(const std::string& method, const std::string& target,
                    const Headers& headers = {}) {
    // Counted here so that the access log can be compared with it. Calls that go straight to
    // Exchange, such as those to the metrics port, are left out.
    ++requests_;
    return Exchange(port_, method, target, headers);
  }
  HttpResponse Get(const std::string& target, const Headers& headers = {}) {
    return Send("GET", target, headers);
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::TestDatabase> db_;
  std::unique_ptr<ChildProcess> child_;  // after dir_ and db_: stopped before they go
  std::string binary_;
  int port_ = 0;
  int metrics_port_ = 0;
  int requests_ = 0;
};

TEST_F(ServerBinaryTest, ServesThemeFilesAndNothingOutsideTheirDirectory) {
  // Decoys one and two levels above the theme's static directory; the
  // real config.yaml is three levels up.
  dir_.Write("templates/Tessel-2026/config.yaml", "theme copy\n");
  // The decoys say "theme copy" and the real file contains "database:", so the checks below catch
  // a leak from any of the three levels.
  dir_.Write("templates/config.yaml", "theme copy\n");
  ASSERT_NO_FATAL_FAILURE(StartServer());

  HttpResponse css = Get("/static/css/a.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, kCss);
  EXPECT_THAT(css.Header("Content-Type"), HasSubstr("text/css"));

  // Exchange sends the target as written, without resolving dots as many clients do. The list
  // mixes plain dots with %2e and %2f, the encoded dot and slash. In
  // "/static/css/../../../../config.yaml" the first ".." only undoes css, and the other three lead
  // to the real config.yaml.
  for (const char* escape :
       {"/static/../config.yaml", "/static/../../config.yaml", "/static/../../../config.yaml",
        "/static/%2e%2e/%2e%2e/config.yaml", "/static/..%2f..%2fconfig.yaml",
        "/static/%2e%2e%2f%2e%2e%2f%2e%2e%2fconfig.yaml", "/static/css/../../../../config.yaml",
        "/admin/static/../../../config.yaml"}) {
    SCOPED_TRACE(escape);
    HttpResponse res = Get(escape);
    EXPECT_EQ(res.status, 404);
    EXPECT_THAT(res.body, Not(HasSubstr("database:")));
    EXPECT_THAT(res.body, Not(HasSubstr("theme copy")));
  }
  for (const char* directory : {"/static/", "/static/css", "/static/css/"}) {
    SCOPED_TRACE(directory);
    HttpResponse res = Get(directory);
    EXPECT_EQ(res.status, 404);
    // The empty body differs from the "404 page not found" of an unknown path below, so the two
    // kinds of 404 stay distinguishable.
    EXPECT_EQ(res.body, "");
  }
  HttpResponse nope = Get("/nope");
  EXPECT_EQ(nope.status, 404);
  EXPECT_EQ(nope.body, "404 page not found");
}

TEST_F(ServerBinaryTest, ThemeFilesFollowTheStoredThemeSetting) {
  // The insert needs the site_settings table, and the setting must be stored before the server
  // starts, so the test migrates the database itself.
  ASSERT_TRUE(db::Migrate(Db().pool(), db::Tables()).has_value());
  ASSERT_TRUE(Db().pool()
                  .Exec("INSERT INTO site_settings (key, value) VALUES ('site.theme', 'Aurora')")
                  .has_value());
  dir_.Write("templates/Aurora/static/css/a.css", "aurora");
  WriteTemplates("Aurora");
  ASSERT_NO_FATAL_FAILURE(StartServer());

  HttpResponse css = Get("/static/css/a.css");
  EXPECT_EQ(css.status, 200);
  // StartServer has also written a Tessel-2026 a.css with other content, so this text can only
  // come from the stored theme's folder.
  EXPECT_EQ(css.body, "aurora");
}

TEST_F(ServerBinaryTest, HeadRangeAndConditionalRequests) {
  ASSERT_NO_FATAL_FAILURE(StartServer());

  // HEAD is answered wherever GET is: the same headers, no body.
  HttpResponse theme_head = Send("HEAD", "/static/css/a.css");
  EXPECT_EQ(theme_head.status, 200);
  EXPECT_EQ(theme_head.Header("Content-Length"), std::to_string(std::string(kCss).size()));
  EXPECT_EQ(theme_head.body, "");

  HttpResponse head = Send("HEAD", "/admin/static/x.js");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "16");
  EXPECT_EQ(head.body, "");

  // Both ends of a byte range are inclusive: 2-5 is four bytes.
  HttpResponse range = Get("/admin/static/x.js", {{"Range", "bytes=2-5"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "2345");
  EXPECT_EQ(range.Header("Content-Range"), "bytes 2-5/16");

  HttpResponse full = Get("/admin/static/x.js");
  EXPECT_EQ(full.status, 200);
  EXPECT_EQ(full.body, kJs);
  // The server's own date is sent back unchanged. The file has not been modified since, so the
  // answer is 304 with no body.
  std::string last_modified = full.Header("Last-Modified");
  ASSERT_FALSE(last_modified.empty());
  HttpResponse cached = Get("/admin/static/x.js", {{"If-Modified-Since", last_modified}});
  EXPECT_EQ(cached.status, 304);
  EXPECT_EQ(cached.body, "");
}

TEST_F(ServerBinaryTest, LogsStartupAndOneAccessLinePerRequest) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  EXPECT_EQ(Get("/static/css/a.css").status, 200);
  EXPECT_EQ(Get("/nope").status, 404);
  EXPECT_EQ(Send("HEAD", "/admin/static/x.js").status, 200);

  std::string err = child_->Stderr();
  EXPECT_THAT(err, HasSubstr("数据库连接成功"));
  // Every line, the first included, is stamped in the configured zone.
  absl::TimeZone shanghai;
  ASSERT_TRUE(absl::LoadTimeZone("Asia/Shanghai", &shanghai));
  // Two hours are accepted in case the clock passes a full hour during the test: a line logged at
  // 13:59:59 and checked at 14:00:00 matches hour_before.
  const std::string hour = absl::FormatTime("%Y/%m/%d %H", absl::Now(), shanghai);
  const std::string hour_before =
      absl::FormatTime("%Y/%m/%d %H", absl::Now() - absl::Minutes(1), shanghai);
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Lines that do not begin with a digit carry no timestamp and are passed over.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    EXPECT_TRUE(line.starts_with(hour) || line.starts_with(hour_before)) << line;
  }
  EXPECT_THAT(err, HasSubstr("Lumenvale 启动于 0.0.0.0:" + std::to_string(port_)));
  // Release mode with no proxy configured: plain HTTP would lose the
  // Secure CSRF cookie, and the log says so.
  EXPECT_THAT(err, HasSubstr("[Server] 警告：release 模式下 CSRF Cookie 带 Secure 标记"));
  std::string out = child_->Stdout();
  // Equality means that stdout holds access lines and nothing else: three requests, three lines,
  // and none for the probe in StartServer.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), requests_) << out;
  EXPECT_THAT(out, HasSubstr("/static/css/a.css"));
  EXPECT_THAT(out, HasSubstr("/nope"));
  EXPECT_THAT(out, HasSubstr("/admin/static/x.js"));
}

TEST_F(ServerBinaryTest, ExitsWhenTheDatabaseCannotBeReached) {
  port_ = FreePort();
  // Nothing listens on this second port, so the connection is refused. Db() is not called, so no
  // database is created.
  WriteConfig("127.0.0.1", std::to_string(FreePort()), "lumenvale");
  auto [status, err] = RunToFailure();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << err;
  // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first. This rules out
  // death by a signal as well as the 127 of a failed exec.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << err;
  EXPECT_THAT(err, HasSubstr("连接数据库失败"));
}

TEST_F(ServerBinaryTest, ExitsWhenTheThemeTemplatesDoNotCompile) {
  port_ = FreePort();
  auto dsn = ParseDsn(Db().dsn());
  WriteConfig(dsn["host"], dsn["port"], dsn["dbname"]);
  dir_.Write("templates/Tessel-2026/html/posts/404.html", "{% if %}");
  dir_.Write("templates/admin/html/layouts/base.html", "<main></main>");
  auto [status, err] = RunToFailure();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << err;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << err;
  EXPECT_THAT(err, HasSubstr("加载模板失败: posts/404.html:1:"));
}

TEST_F(ServerBinaryTest, ExitsWithoutAConfigFile) {
  // No config.yaml has been written, so the scratch directory holds nothing for the server to
  // read.
  auto [status, err] = RunToFailure();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << err;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << err;
  EXPECT_THAT(err, HasSubstr("读取配置文件失败"));
}

// A request whose body is still arriving: connected, headers and half the
// body sent. Finish() sends the rest and reads the answer.
class SlowRequest {
 public:
  explicit SlowRequest(int port) : fd_(Connect(port)) {
    // Cookie and X-CSRF-Token carry the same 64 characters. Content-Length announces the whole
    // body of 28 bytes, so the server has to wait for the rest.
    const std::string head =
        "POST /api/auth/check-email HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nCookie: qrn_csrf=" + std::string(64, 'a') +
        "\r\nX-CSRF-Token: " + std::string(64, 'a') + "\r\nContent-Length: " +
        std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n";
    // The first 10 bytes are {"email":" and the remaining 18 follow in Finish().
    Send(head + kBody.substr(0, 10));
  }
  ~SlowRequest() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // The status line of the answer, or "" when the connection was cut.
  std::string Finish() {
    Send(kBody.substr(10));
    std::string raw;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) raw.append(buf, n);
    // With nothing received, find returns npos and substr gives "".
    return raw.substr(0, raw.find("\r\n"));
  }

 private:
  void Send(const std::string& data) { ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL); }
  inline static const std::string kBody = R"({"email":"slow@example.com"})";
  int fd_;
};

TEST_F(ServerBinaryTest, SigtermLetsARequestInFlightFinishThenRefusesAndExitsZero) {
  StartServer();
  SlowRequest slow(port_);
  ASSERT_TRUE(slow.connected());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its headers are in
  ::kill(child_->pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Checked while the slow request is still open, so it shows that the listener closes before the
  // drain is over.
  EXPECT_LT(Connect(port_), 0) << "new connections are refused while draining";
  EXPECT_EQ(slow.Finish(), "HTTP/1.1 200 OK");
  // Longer than the shutdown_timeout of 5 seconds, so even a drain that uses all of it is seen to
  // end.
  auto status = child_->WaitExit(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << child_->Stderr();
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << child_->Stderr();
}

TEST_F(ServerBinaryTest, ASecondSignalEndsTheDrainAtOnce) {
  StartServer();
  SlowRequest slow(port_);
  ASSERT_TRUE(slow.connected());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child_->pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child_->pid(), SIGTERM);
  // The slow request is never finished, so the drain could last its full 5 seconds. An exit within
  // 2 seconds of the second signal must come from that signal.
  auto status = child_->WaitExit(std::chrono::seconds(2));
  ASSERT_TRUE(status.has_value()) << "still draining after the second signal";
  // A process killed by the signal itself would give 0 here, so this also requires that the server
  // exits by its own code.
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_NE(child_->Stderr().find("再次收到信号"), std::string::npos) << child_->Stderr();
}

TEST_F(ServerBinaryTest, HealthAndMetricsAnswerOnTheirOwnAddresses) {
  StartServer();
  // The metrics check below expects a count of exactly 1 for this route, so /healthz must be
  // requested only once before the scrape.
  HttpResponse health = Get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ok"})");
  EXPECT_FALSE(health.headers.contains("set-cookie"));
  HttpResponse ready = Get("/readyz");
  EXPECT_EQ(ready.status, 200) << ready.body;
  EXPECT_NE(ready.body.find(R"("session_store":"memory")"), std::string::npos);

  // Uses Exchange directly because Get is bound to the public port.
  HttpResponse scrape = Exchange(metrics_port_, "GET", "/metrics", {});
  ASSERT_EQ(scrape.status, 200);
  EXPECT_NE(scrape.body.find(R"(lumenvale_http_requests_total{route="/healthz",method="GET",status="200"} 1)"),
            std::string::npos)
      << scrape.body;
  EXPECT_NE(scrape.body.find("process_resident_memory_bytes "), std::string::npos);
  // Only GET /metrics there; the public port has no /metrics.
  EXPECT_EQ(Exchange(metrics_port_, "GET", "/", {}).status, 404);
  EXPECT_EQ(Exchange(metrics_port_, "POST", "/metrics", {}).status, 404);
  EXPECT_EQ(Get("/metrics").status, 404);
}

}  // namespace
}  // namespace lv
