// Sessions in Redis: "tessel:session:<id>" holds the JSON with a time to
// live of the session's timeout, renewed on every write; the set
// "tessel:user_sessions:<uid>" indexes a user's ids (members of expired
// sessions linger until the user's sessions are deleted in bulk).
#pragma once

#include <string>

#include "session/redis_client.h"
#include "session/store.h"

namespace lv::session {

inline constexpr const char* kSessionKeyPrefix = "tessel:session:";
inline constexpr const char* kUserSessionsKeyPrefix = "tessel:user_sessions:";

std::string SessionKey(const std::string& id);
std::string UserSessionsKey(std::uint64_t uid);

// The commands that store `s` with its expiry (SET ... EX, then SADD).
std::vector<RedisCommand> SetSessionCommands(const Session& s, const std::string& json,
                                             std::chrono::nanoseconds timeout);

class RedisStore final : public Store {
 public:
  RedisStore(RedisClient& client, SessionTimeouts timeouts);

  int Cleanup() override { return 0; }  // Redis expires keys itself
  Result<void> Delete(const std::string& id) override;
  Result<void> DeleteByUID(std::uint64_t uid) override;
  Result<void> DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) override;
  Result<std::optional<Session>> Get(const std::string& id) override;
  Result<std::vector<Session>> ListByUID(std::uint64_t uid) override;
  StoreMetrics Metrics() override { return StoreMetrics{"redis", true, false, "", -1}; }
  Result<void> Set(const Session& s) override;
  Result<bool> Update(const Session& s) override;

  const SessionTimeouts& timeouts() const { return timeouts_; }

 private:
  Result<std::vector<std::string>> Members(std::uint64_t uid);

  RedisClient& client_;
  const SessionTimeouts timeouts_;
};

}  // namespace lv::session
