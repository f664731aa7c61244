#include "config/config.h"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/local_time.h"
#include "base/log.h"
#include "config/dotenv.h"

namespace lv::config {
namespace {

constexpr std::string_view kReadFailed = "读取配置文件失败";
constexpr std::string_view kDecodeFailed = "解析配置失败";

// Keys whose variables apply even when config.yaml does not name them, so a
// container can be configured from the environment alone.
constexpr std::array<std::string_view, 13> kBoundKeys = {
    "database.host",    "database.port", "database.user", "database.password", "database.dbname",
    "database.sslmode", "redis.enabled", "redis.host",    "redis.port",        "redis.password",
    "redis.db",         "server.port",   "server.mode",
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// "session.idle_timeout" -> "SESSION_IDLE_TIMEOUT".
std::string EnvName(std::string_view key) {
  std::string out(key);
  for (char& ch : out) {
    if (ch == '.') ch = '_';
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// The variable's value when it is set and not empty: a set-but-empty
// variable never overrides.
std::optional<std::string> NonEmptyEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string_view Kind(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    case YAML::NodeType::Scalar:
      return "a single value";
    default:
      return "nothing";
  }
}

// The entry of `map` whose key equals `name` (lower case) without regard to
// case. With several such entries the last one wins, as a later line of a
// file overrides an earlier one.
std::optional<YAML::Node> Child(const YAML::Node& map, std::string_view name) {
  std::optional<YAML::Node> found;
  for (const auto& entry : map) {
    if (entry.first.IsScalar() && Lower(entry.first.Scalar()) == name) {
      found.emplace(entry.second);
    }
  }
  return found;
}

// The node at dotted `key`, or nullopt when the file does not name it.
std::optional<YAML::Node> Find(const YAML::Node& root, std::string_view key) {
  std::optional<YAML::Node> node(root);
  while (true) {
    const auto dot = key.find('.');
    if (!node->IsMap()) return std::nullopt;
    auto child = Child(*node, key.substr(0, dot));
    if (!child) return std::nullopt;
    // emplace, not assignment: assigning a YAML::Node writes through it.
    node.emplace(*child);
    if (dot == std::string_view::npos) return node;
    key.remove_prefix(dot + 1);
  }
}

// Decimal text with an optional sign, nothing else (no spaces, no base
// prefixes, no fractions), within the range of int.
std::optional<int> ParseDecimal(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, text) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, text) != kFalse.end()) return false;
  return std::nullopt;
}

// "10.0.0.1", "::1", "10.0.0.0/8" or "fd00::/8".
bool IsAddressOrRange(std::string_view text) {
  const auto slash = text.find('/');
  const std::string address(text.substr(0, slash));
  int max_bits = 0;
  std::array<unsigned char, 16> buffer{};
  if (inet_pton(AF_INET, address.c_str(), buffer.data()) == 1) {
    max_bits = 32;
  } else if (inet_pton(AF_INET6, address.c_str(), buffer.data()) == 1) {
    max_bits = 128;
  } else {
    return false;
  }
  if (slash == std::string_view::npos) return true;
  const std::string_view bits_text = text.substr(slash + 1);
  if (bits_text.empty() || bits_text.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const auto bits = ParseDecimal(bits_text);
  return bits && *bits <= max_bits;
}

// One scalar setting as found: from the environment (env_name set) or from
// the file (node set).
struct Scalar {
  std::string text;
  std::string env_name;
  std::optional<YAML::Node> node;

  // The value as quoted in error messages, with its variable if any.
  std::string Describe() const {
    std::string out = log::Quote(text);
    if (!env_name.empty()) out += fmt::format(" (from {})", env_name);
    return out;
  }
};

// Reads typed values out of the parsed file and the environment. A value
// that does not convert yields the zero value and records an error; only the
// first error is kept, and the caller checks error() once at the end, so
// the field list reads as one assignment per key.
class Decoder {
 public:
  explicit Decoder(const YAML::Node& root) : root_(root) {}

  const std::optional<Error>& error() const { return error_; }

  std::string Text(std::string_view key) {
    const auto value = Resolve(key, Find(root_, key), IsBound(key));
    return value ? value->text : std::string();
  }

  // The text when the key is given (even empty), nullopt when it is not.
  std::optional<std::string> OptionalText(std::string_view key) {
    const auto value = Resolve(key, Find(root_, key), IsBound(key));
    if (!value) return std::nullopt;
    return value->text;
  }

  int Int(std::string_view key) {
    const auto value = Resolve(key, Find(root_, key), IsBound(key));
    return value ? ToInt(key, *value) : 0;
  }

  // An integer where a negative value makes no sense.
  int Count(std::string_view key) {
    const int value = Int(key);
    if (value >= 0) return value;
    Record(fmt::format("{}: {} must not be negative", key, value));
    return 0;
  }

  bool Bool(std::string_view key) {
    const auto value = Resolve(key, Find(root_, key), IsBound(key));
    return value ? ToBool(key, *value) : false;
  }

  // Lists come from the file only: one environment variable cannot
  // sensibly spell a list, so no variable is consulted for them.
  std::vector<std::string> TextList(std::string_view key) {
    const auto node = Find(root_, key);
    return node ? ListAt(key, *node) : std::vector<std::string>();
  }

  // Maps come from the file; their scalar entries can still be overridden
  // one by one (roles.levels.admin by ROLES_LEVELS_ADMIN).
  std::map<std::string, int> IntMap(std::string_view key) {
    return MapOf<int>(key, [this](const std::string& entry_key, const YAML::Node& node) {
      const auto value = Resolve(entry_key, node, /*bound=*/false);
      return value ? ToInt(entry_key, *value) : 0;
    });
  }

  std::map<std::string, std::string> TextMap(std::string_view key) {
    return MapOf<std::string>(key, [this](const std::string& entry_key, const YAML::Node& node) {
      const auto value = Resolve(entry_key, node, /*bound=*/false);
      return value ? value->text : std::string();
    });
  }

  // Map of lists: as with lists, the environment is not consulted.
  std::map<std::string, std::vector<std::string>> TextListMap(std::string_view key) {
    return MapOf<std::vector<std::string>>(
        key, [this](const std::string& entry_key, const YAML::Node& node) {
          return ListAt(entry_key, node);
        });
  }

 private:
  static bool IsBound(std::string_view key) {
    return std::ranges::find(kBoundKeys, key) != kBoundKeys.end();
  }

  void Record(std::string cause) {
    if (!error_) error_.emplace(std::move(cause));
  }

  // The environment applies when the file names the key or the key is bound.
  std::optional<Scalar> Resolve(std::string_view key, const std::optional<YAML::Node>& node,
                                bool bound) {
    if (node || bound) {
      std::string name = EnvName(key);
      if (auto env = NonEmptyEnv(name)) return Scalar{std::move(*env), std::move(name), {}};
    }
    if (!node || node->IsNull()) return std::nullopt;
    if (!node->IsScalar()) {
      Record(fmt::format("{}: expected a single value, found {}", key, Kind(*node)));
      return std::nullopt;
    }
    return Scalar{node->Scalar(), {}, node};
  }

  int ToInt(std::string_view key, const Scalar& value) {
    if (const auto number = ParseDecimal(value.text)) return *number;
    Record(fmt::format("{}: cannot convert {} to an integer", key, value.Describe()));
    return 0;
  }

  bool ToBool(std::string_view key, const Scalar& value) {
    if (const auto flag = ParseBool(value.text)) return *flag;
    // The file may also use YAML's own spellings (yes/no, on/off).
    bool flag = false;
    if (value.node && YAML::convert<bool>::decode(*value.node, flag)) return flag;
    Record(fmt::format("{}: cannot convert {} to a boolean", key, value.Describe()));
    return false;
  }

  // A single value counts as a one-item list.
  std::vector<std::string> ListAt(std::string_view key, const YAML::Node& node) {
    if (node.IsNull()) return {};
    if (node.IsScalar()) return {node.Scalar()};
    if (!node.IsSequence()) {
      Record(fmt::format("{}: expected a list, found {}", key, Kind(node)));
      return {};
    }
    std::vector<std::string> items;
    for (const auto& item : node) {
      if (!item.IsScalar()) {
        Record(fmt::format("{}: list items must be single values, found {}", key, Kind(item)));
        return {};
      }
      items.push_back(item.Scalar());
    }
    return items;
  }

  template <class T, class Convert>
  std::map<std::string, T> MapOf(std::string_view key, Convert convert) {
    std::map<std::string, T> out;
    const auto node = Find(root_, key);
    if (!node || node->IsNull()) return out;
    if (!node->IsMap()) {
      Record(fmt::format("{}: expected a mapping, found {}", key, Kind(*node)));
      return out;
    }
    for (const auto& entry : *node) {
      if (!entry.first.IsScalar()) {
        Record(fmt::format("{}: mapping keys must be single values", key));
        return {};
      }
      std::string name = Lower(entry.first.Scalar());
      const std::string entry_key = fmt::format("{}.{}", key, name);
      out[std::move(name)] = convert(entry_key, YAML::Node(entry.second));
    }
    return out;
  }

  YAML::Node root_;
  std::optional<Error> error_;
};

Result<Config> Decode(const YAML::Node& root) {
  Decoder in(root);
  Config cfg;
  cfg.server.port = in.Text("server.port");
  cfg.server.mode = in.Text("server.mode");
  cfg.server.cookie_secure = in.Bool("server.cookie_secure");
  cfg.server.timezone = in.Text("server.timezone");
  cfg.server.threads = in.Count("server.threads");
  cfg.server.max_in_flight = in.Count("server.max_in_flight");
  cfg.server.max_connections = in.Count("server.max_connections");
  cfg.server.trusted_proxies = in.TextList("server.trusted_proxies");
  cfg.server.metrics_listen = in.OptionalText("server.metrics_listen").value_or("127.0.0.1:9464");
  cfg.server.shutdown_timeout = in.Count("server.shutdown_timeout");

  cfg.database.host = in.Text("database.host");
  cfg.database.port = in.Text("database.port");
  cfg.database.user = in.Text("database.user");
  cfg.database.password = in.Text("database.password");
  cfg.database.dbname = in.Text("database.dbname");
  cfg.database.sslmode = in.Text("database.sslmode");
  cfg.database.pool_size = in.Count("database.pool_size");
  cfg.database.pool_wait_seconds = in.Count("database.pool_wait_seconds");

  cfg.session.idle_timeout = in.Int("session.idle_timeout");
  cfg.session.remember_timeout = in.Int("session.remember_timeout");
  cfg.session.cleanup_interval = in.Int("session.cleanup_interval");

  cfg.redis.enabled = in.Bool("redis.enabled");
  cfg.redis.host = in.Text("redis.host");
  cfg.redis.port = in.Text("redis.port");
  cfg.redis.password = in.Text("redis.password");
  cfg.redis.db = in.Int("redis.db");

  cfg.bcrypt.cost = in.Int("bcrypt.cost");

  cfg.roles.levels = in.IntMap("roles.levels");
  cfg.roles.names = in.TextMap("roles.names");
  cfg.roles.permissions.operable_roles = in.TextListMap("roles.permissions.operable_roles");

  cfg.audit.enabled = in.Bool("audit.enabled");
  cfg.audit.username_audit = in.Bool("audit.username_audit");
  cfg.audit.avatar_audit = in.Bool("audit.avatar_audit");
  cfg.audit.bio_audit = in.Bool("audit.bio_audit");

  if (in.error()) return lv::Fail(kDecodeFailed, *in.error());
  // Checked here so a typo fails at start-up rather than silently trusting
  // nobody (or the wrong network) later.
  for (const auto& proxy : cfg.server.trusted_proxies) {
    if (!IsAddressOrRange(proxy)) {
      return lv::Fail(
          kDecodeFailed,
          Error(fmt::format("server.trusted_proxies: {} is not an IP address or CIDR range",
                            log::Quote(proxy))));
    }
  }
  return cfg;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

Result<std::string> ReadFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return lv::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  }
  std::string text;
  std::array<char, 8192> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    text.append(buffer.data(), n);
  if (std::ferror(file.get())) {
    return lv::Fail(fmt::format("read {}: {}", path, std::strerror(errno)));
  }
  return text;
}

Result<YAML::Node> ParseYaml(const std::string& text, const std::string& path) {
  try {
    YAML::Node root = YAML::Load(text);
    // An empty file is an empty configuration; anything but a mapping is not one.
    if (!root.IsNull() && !root.IsMap()) {
      return lv::Fail(kReadFailed, Error(fmt::format("{}: expected a mapping at the top, found {}",
                                                     path, Kind(root))));
    }
    return root;
  } catch (const YAML::Exception& e) {
    return lv::Fail(kReadFailed, Error(e.what()));
  }
}

}  // namespace

namespace {

// A libpq connection-string value. Plain values stand as they are; an empty
// value or one with a space, quote or backslash is quoted, since otherwise
// libpq would read the next keyword as the value (an empty password) or
// take part of a value as another keyword.
std::string ConninfoValue(const std::string& v) {
  if (!v.empty() && v.find_first_of(" \t\n\r'\\") == std::string::npos) return v;
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

}  // namespace

std::string DatabaseConfig::DSN() const {
  return "host=" + ConninfoValue(host) + " port=" + ConninfoValue(port) +
         " user=" + ConninfoValue(user) + " password=" + ConninfoValue(password) +
         " dbname=" + ConninfoValue(dbname) + " sslmode=" + ConninfoValue(sslmode);
}

Result<Config> ParseConfig(const std::string& text, const std::string& path) {
  auto root = ParseYaml(text, path);
  if (!root) return lv::Fail(root.error());
  return Decode(*root);
}

Result<Config> LoadConfig(const std::string& path, const std::string& dotenv_path) {
  LoadDotEnv(dotenv_path);
  auto text = ReadFile(path);
  if (!text) return lv::Fail(kReadFailed, text.error());
  return ParseConfig(*text, path);
}

const Config& Load(const std::string& path) {
  auto config = LoadConfig(path);
  if (!config) log::Fatal(config.error().message());
  // Before the first line that follows: every line of the log is stamped in
  // the configured zone. An unknown name keeps the system zone, and says so.
  if (!config->server.timezone.empty()) {
    if (auto ok = SetLocalZone(config->server.timezone); !ok) {
      log::Printf("警告：时区 {} 无效，使用系统时区: {}", config->server.timezone,
                  ok.error().message());
    }
  }
  log::Printf(
      "[Config] Session.IdleTimeout={} min Session.RememberTimeout={} min "
      "Session.CleanupInterval={} s | Server.Mode={}",
      config->session.idle_timeout, config->session.remember_timeout,
      config->session.cleanup_interval, config->server.mode);
  // Never destroyed: readers on other threads may outlive main's return.
  static const Config* const loaded = new Config(std::move(*config));
  return *loaded;
}

Result<void> ValidateMode(const std::string& mode) {
  if (mode.empty() || mode == "debug" || mode == "release" || mode == "test") return {};
  return lv::Fail(
      fmt::format("unknown server mode {} (want debug, release or test)", log::Quote(mode)));
}

}  // namespace lv::config
