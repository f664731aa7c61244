// The storage contract of login sessions. Implementations: MemoryStore,
// RedisStore and FallbackStore (Redis with in-memory fallback). Every store
// is safe for concurrent use; sessions go in and come out as copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "session/session.h"

namespace lv::session {

// Store health for the administration dashboard.
struct StoreMetrics {
  std::string Type;  // "redis" or "memory": where sessions are kept now
  bool Healthy = false;
  bool Degraded = false;
  std::string DegradedNote;
  std::int64_t ActiveCount = 0;  // -1 when the store cannot count cheaply
};

class Store {
 public:
  virtual ~Store() = default;

  // Removes expired sessions the store must expire itself; the count removed.
  virtual int Cleanup() = 0;
  // Removes one session and its index entry; a missing id is no error.
  [[nodiscard]] virtual Result<void> Delete(const std::string& id) = 0;
  // Removes every session of the user, and the user's index.
  [[nodiscard]] virtual Result<void> DeleteByUID(std::uint64_t uid) = 0;
  // Removes every session of the user except `keep`.
  [[nodiscard]] virtual Result<void> DeleteByUIDExclude(std::uint64_t uid,
                                                        const std::string& keep) = 0;
  // nullopt for a missing or expired session; an error when the backend failed.
  [[nodiscard]] virtual Result<std::optional<Session>> Get(const std::string& id) = 0;
  // The user's live sessions; expired or unreadable entries are skipped.
  [[nodiscard]] virtual Result<std::vector<Session>> ListByUID(std::uint64_t uid) = 0;
  virtual StoreMetrics Metrics() = 0;
  // Whether a session this store cannot find is really gone: false while a
  // fallback store answers from memory because Redis is away.
  virtual bool Complete() const { return true; }
  // Inserts or replaces the session, indexes it under its user and restarts
  // its expiry clock.
  [[nodiscard]] virtual Result<void> Set(const Session& s) = 0;
  // Replaces the session only while it still exists, restarting its expiry
  // clock; false when it is gone. A logout that lands between a read and
  // this write stays a logout.
  [[nodiscard]] virtual Result<bool> Update(const Session& s) = 0;
};

}  // namespace lv::session
