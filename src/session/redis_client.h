// A small Redis client over hiredis: a pool of at most `pool_size`
// connections, each command bounded by the dial and I/O time limits, one
// retry on a broken connection. Thread-safe; a connection has one user at a
// time. Commands are sent as argument vectors (binary-safe, no formatting).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace lv::session {

struct RedisReply {
  enum class Type { kNil, kString, kInteger, kArray, kStatus };
  Type type = Type::kNil;
  std::string str;  // kString, kStatus
  long long integer = 0;
  std::vector<RedisReply> elements;  // kArray

  bool IsNil() const { return type == Type::kNil; }
};

struct RedisOptions {
  std::string host = "127.0.0.1";
  std::string port = "6379";
  std::string password;
  int db = 0;
  std::chrono::milliseconds dial_timeout{1000};
  std::chrono::milliseconds io_timeout{1000};
  int pool_size = 5;
  int max_retries = 1;
};

using RedisCommand = std::vector<std::string>;

class RedisClient {
 public:
  explicit RedisClient(RedisOptions options);
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // One command. An error reply from Redis is an error too.
  [[nodiscard]] Result<RedisReply> Do(const RedisCommand& args);

  // Several commands in one round trip (not a transaction). Fails when the
  // connection fails or any command answers an error.
  [[nodiscard]] Result<std::vector<RedisReply>> Pipeline(const std::vector<RedisCommand>& cmds);

  // PING on a fresh attempt, with no retry, within about `deadline`.
  [[nodiscard]] Result<void> Ping(std::chrono::milliseconds deadline);

  std::string Addr() const;
  const RedisOptions& options() const { return options_; }

  struct Pool;

 private:
  [[nodiscard]] Result<std::vector<RedisReply>> Run(const std::vector<RedisCommand>& cmds,
                                                    int retries);
  RedisOptions options_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace lv::session
