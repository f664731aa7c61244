// Redis in front of memory. While Redis answers, sessions live there; the
// first failed Redis call switches to the memory store at once. Two probes
// watch Redis (a health probe, and a faster recovery probe that acts only
// in memory mode); when Redis is back, the sessions kept in memory during
// the outage are migrated to Redis and the store switches back.
//
// Deletions made in memory mode (a logout, "sign out other devices", an
// administrator ending a user's sessions) are remembered and carried out on
// Redis before the sessions migrate back, and again after (for sessions
// ended while they were copied), so a recovery never brings back a session
// that was ended during the outage. Deletions of sessions this store held
// and a member's deletions (kept once per member and kind) are always
// carried out; deletions naming a session it never held wait in a bounded
// list of their own (see Delete).
//
// Mode flags are atomics shared by request threads and the probes; a
// migration runs at most once at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/periodic.h"
#include "session/memory_store.h"
#include "session/redis_store.h"

namespace lv::session {

struct FallbackOptions {
  std::chrono::milliseconds health_period{30000};
  std::chrono::milliseconds recovery_period{5000};
  std::chrono::milliseconds ping_deadline{2000};
};

class FallbackStore final : public Store {
 public:
  // Starts healthy (no first ping) and starts both probes.
  FallbackStore(RedisStore& redis, MemoryStore& memory, RedisClient& client,
                FallbackOptions options = {});
  ~FallbackStore() override;

  int Cleanup() override;
  bool Complete() const override { return healthy_.load(); }
  Result<void> Delete(const std::string& id) override;
  Result<void> DeleteByUID(std::uint64_t uid) override;
  Result<void> DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) override;
  Result<std::optional<Session>> Get(const std::string& id) override;
  Result<std::vector<Session>> ListByUID(std::uint64_t uid) override;
  StoreMetrics Metrics() override;
  Result<void> Set(const Session& s) override;
  Result<bool> Update(const Session& s) override;

  enum class MigrationOutcome { kDone, kNothingToDo, kBusy, kFailed };
  // Moves the memory store's live sessions to Redis (see the class comment).
  MigrationOutcome MigrateSessions();

  // One tick of each probe; the background loops call these.
  void HealthTick();
  void RecoveryTick();

  bool healthy() const { return healthy_.load(); }

 private:
  bool Ping();
  // Migrates, then switches to Redis unless the migration failed or was
  // already running in another probe.
  void SwitchBackAfterMigration();
  // Logs `line`, switches to memory mode.
  void FallBack(const std::string& line);

  // A deletion to repeat on Redis: one session, or a user's sessions but
  // `keep` (all of them when unset).
  struct PendingDelete {
    std::string id;
    std::uint64_t uid = 0;
    std::optional<std::string> keep;
  };
  void Remember(PendingDelete d);
  // A deletion of a session this store never held (see Delete).
  void RememberUnheld(const std::string& id);
  // Carries out the remembered deletions on Redis; on failure they stay.
  bool ReplayDeletes();

  template <class T, class RedisOp, class MemoryOp>
  Result<T> Route(const char* failure_line, bool with_error, RedisOp redis_op, MemoryOp memory_op);

  RedisStore& redis_;
  MemoryStore& memory_;
  RedisClient& client_;
  const FallbackOptions options_;
  std::atomic<bool> healthy_{true};
  std::atomic<bool> degraded_{false};
  std::atomic<bool> migrating_{false};
  std::atomic<bool> recovering_{false};
  // Bounded: past the cap a long outage stops remembering, and logs each
  // deletion it could not keep.
  static constexpr std::size_t kMaxPendingDeletes = 100000;
  static constexpr std::size_t kMaxUnheldDeletes = 10000;
  std::mutex pending_mu_;
  std::vector<PendingDelete> pending_deletes_;  // guarded by pending_mu_
  std::deque<std::string> unheld_deletes_;      // guarded by pending_mu_
  std::size_t unheld_dropped_ = 0;              // guarded by pending_mu_
  std::unique_ptr<PeriodicTask> health_loop_;
  std::unique_ptr<PeriodicTask> recovery_loop_;
};

}  // namespace lv::session
