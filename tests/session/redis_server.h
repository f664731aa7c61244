// A private redis-server child process for tests that stop and restart
// Redis: it listens on a free loopback port (kept across restarts), keeps
// nothing on disk, and dies with the test process.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/redis_client.h"

namespace lv::session::fixtures {

inline constexpr const char* kRedisServerBinary = "/usr/bin/redis-server";

// Options for a client of the test instance at `port`, with short limits.
inline RedisOptions LocalRedisOptions(int port, int db = 0) {
  RedisOptions o;
  o.host = "127.0.0.1";
  o.port = std::to_string(port);
  o.db = db;
  o.dial_timeout = std::chrono::milliseconds(500);
  o.io_timeout = std::chrono::milliseconds(500);
  return o;
}

// LV_TEST_REDIS ("host:port") as client options, or nullopt when unset.
inline std::optional<RedisOptions> EnvRedisOptions(int db) {
  const char* env = std::getenv("LV_TEST_REDIS");
  if (env == nullptr || *env == '\0') return std::nullopt;
  std::string addr = env;
  auto colon = addr.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  RedisOptions o;
  o.host = addr.substr(0, colon);
  o.port = addr.substr(colon + 1);
  o.db = db;
  return o;
}

// A loopback port nobody listens on right now.
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

class RedisServer {
 public:
  // `extra_args` are appended to the command line ("--maxmemory", "1", ...).
  explicit RedisServer(std::vector<std::string> extra_args = {})
      : extra_args_(std::move(extra_args)) {}
  ~RedisServer() { Stop(); }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  static bool Available() { return ::access(kRedisServerBinary, X_OK) == 0; }

  // Starts the server (on the port of the first start, if any) and waits
  // until it answers PING. False when it did not come up.
  bool Start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (port_ == 0 || (attempt > 0 && !started_once_)) port_ = FreePort();
      if (Spawn() && WaitReady()) {
        started_once_ = true;
        return true;
      }
      Stop();
    }
    return false;
  }

  // Kills the server at once, as a crash would, and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  RedisOptions Options(int db = 0) const { return LocalRedisOptions(port_, db); }

 private:
  bool Spawn() {
    std::vector<std::string> args = {kRedisServerBinary,
                                     "--port",
                                     std::to_string(port_),
                                     "--bind",
                                     "127.0.0.1",
                                     "--save",
                                     "",
                                     "--appendonly",
                                     "no",
                                     "--dir",
                                     "/tmp",
                                     "--logfile",
                                     ""};
    args.insert(args.end(), extra_args_.begin(), extra_args_.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::execv(kRedisServerBinary, argv.data());
      ::_exit(127);
    }
    pid_ = pid;
    return true;
  }

  bool WaitReady() {
    RedisClient probe(LocalRedisOptions(port_));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: port taken?
        pid_ = -1;
        return false;
      }
      if (probe.Ping(std::chrono::milliseconds(200)).has_value()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::vector<std::string> extra_args_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool started_once_ = false;  // later starts keep the port
};

}  // namespace lv::session::fixtures
