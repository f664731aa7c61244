// Sessions in process memory, expired by the store itself: on read, and by
// a periodic sweep. One reader/writer lock guards both maps.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "base/clock.h"
#include "base/periodic.h"
#include "session/store.h"

namespace lv::session {

class MemoryStore final : public Store {
 public:
  MemoryStore(SessionTimeouts timeouts, const Clock& clock);

  int Cleanup() override;
  Result<void> Delete(const std::string& id) override;
  Result<void> DeleteByUID(std::uint64_t uid) override;
  Result<void> DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) override;
  Result<std::optional<Session>> Get(const std::string& id) override;
  Result<std::vector<Session>> ListByUID(std::uint64_t uid) override;
  StoreMetrics Metrics() override;
  Result<void> Set(const Session& s) override;
  Result<bool> Update(const Session& s) override;

  // Copies of every live session, in no particular order.
  std::vector<Session> Snapshot() const;

  // Calls Cleanup every `interval` on a background thread until the store
  // is destroyed. A non-positive interval falls back to one minute.
  void StartCleanup(std::chrono::milliseconds interval);

 private:
  // REQUIRES: mu_ held for writing.
  void RemoveLocked(const std::string& id);

  const SessionTimeouts timeouts_;
  const Clock& clock_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Session> sessions_;                   // guarded by mu_
  std::unordered_map<std::uint64_t, std::vector<std::string>> by_uid_;  // guarded by mu_
  std::unique_ptr<PeriodicTask> sweep_;  // last: stops before the maps go
};

}  // namespace lv::session
