// Static configuration of the process: config.yaml, optionally pre-seeded by
// a .env file, with per-key environment overrides.
//
// Sources, highest precedence first: a non-empty variable of the process
// environment (real, or set from .env), the value in config.yaml, the zero
// value of the field's type. There are no built-in defaults here; the few
// deployment keys whose zero means "automatic" get their defaults from the
// code that uses them.
//
// Environment overrides: a key named "section.key" in config.yaml can be
// overridden by SECTION_KEY (dots become underscores, upper case), also for
// deeper keys and scalar map entries (ROLES_LEVELS_ADMIN). Thirteen keys
// (database.*, redis.*, server.port, server.mode) are bound to their variables
// even when the file lacks them. A variable that is set but empty never
// overrides. List- and map-valued keys come from the file only.
//
// Map keys are matched without regard to case and held in lower case.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace lv::config {

struct ServerConfig {
  std::string port;            // listen port, kept as text
  std::string mode;            // "", "debug", "release" or "test" (see ValidateMode)
  bool cookie_secure = false;  // session cookie Secure default
  std::string timezone;        // IANA name; empty keeps the system setting
  int threads = 0;             // HTTP worker threads; 0 = automatic
  int max_in_flight = 0;       // concurrent requests admitted; 0 = automatic
  int max_connections = 0;     // open connections at once; 0 = 10000
  // IP addresses or CIDR ranges whose X-Forwarded-For is believed; empty
  // trusts no proxy. Entries are checked to be addresses or ranges.
  std::vector<std::string> trusted_proxies;
  // host:port of the Prometheus metrics listener; empty turns it off. Keep
  // it on a private address: the figures are for operators only.
  std::string metrics_listen = "127.0.0.1:9464";
  // Seconds requests in flight get to finish on SIGTERM; 0 = 20.
  int shutdown_timeout = 0;
};

struct DatabaseConfig {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string dbname;
  std::string sslmode;
  int pool_size = 0;          // connections in the pool; 0 = automatic
  int pool_wait_seconds = 0;  // wait for a free connection; 0 = automatic

  // "host=H port=P user=U password=W dbname=D sslmode=S", values inserted
  // as they stand (no quoting or escaping).
  std::string DSN() const;
};

struct SessionConfig {
  int idle_timeout = 0;      // minutes
  int remember_timeout = 0;  // minutes
  int cleanup_interval = 0;  // seconds
};

struct RedisConfig {
  bool enabled = false;
  std::string host;
  std::string port;
  std::string password;
  int db = 0;
};

struct BcryptConfig {
  int cost = 0;
};

struct PermissionsConfig {
  // Operator role -> roles of the users it may act on.
  std::map<std::string, std::vector<std::string>> operable_roles;
};

struct RolesConfig {
  std::map<std::string, int> levels;         // role -> numeric level
  std::map<std::string, std::string> names;  // role -> display name
  PermissionsConfig permissions;
};

struct AuditConfig {
  bool enabled = false;
  bool username_audit = false;
  bool avatar_audit = false;
  bool bio_audit = false;
};

// The two session lifetimes, for components that need nothing else.
class SessionLifetimes {
 public:
  virtual ~SessionLifetimes() = default;
  // Minutes, as configured.
  virtual int GetIdleTimeout() const = 0;
  virtual int GetRememberTimeout() const = 0;
};

struct Config final : SessionLifetimes {
  ServerConfig server;
  DatabaseConfig database;
  SessionConfig session;
  RedisConfig redis;
  BcryptConfig bcrypt;
  RolesConfig roles;
  AuditConfig audit;

  int GetIdleTimeout() const override { return session.idle_timeout; }
  int GetRememberTimeout() const override { return session.remember_timeout; }
};

// Reads `dotenv_path` into the environment (missing file ignored), then
// `path` (the exact file name, read as YAML whatever its extension), applies
// the environment overrides and converts the values.
// Errors: "读取配置文件失败: <cause>" when the file cannot be read or is not
// valid YAML; "解析配置失败: <cause>" when a value does not convert to its
// field's type (the cause names the key and the value).
// Not thread-safe: it may set environment variables.
[[nodiscard]] Result<Config> LoadConfig(const std::string& path,
                                        const std::string& dotenv_path = ".env");

// LoadConfig's work on text already read (`path` names it in errors), with
// the environment as it is.
[[nodiscard]] Result<Config> ParseConfig(const std::string& text, const std::string& path);

// Start-up entry: LoadConfig(path) with ".env" from the working directory.
// On failure logs the error and ends the process with status 1. On success
// logs the session lifetimes and mode and returns the record, which lives
// for the rest of the process. What needs configuration receives it from
// start-up; there is no global accessor.
const Config& Load(const std::string& path);

// Checks server.mode: "" (meaning debug), "debug", "release" or "test".
// The error names the unknown mode.
[[nodiscard]] Result<void> ValidateMode(const std::string& mode);

}  // namespace lv::config
