#include "session/fallback_store.h"

#include "base/log.h"

namespace lv::session {

FallbackStore::FallbackStore(RedisStore& redis, MemoryStore& memory, RedisClient& client,
                             FallbackOptions options)
    : redis_(redis), memory_(memory), client_(client), options_(options) {
  // The loops are created in the body because their ticks use the references and options set by
  // the initializer list.
  health_loop_ = std::make_unique<PeriodicTask>("FallbackStore", options_.health_period,
                                                [this] { HealthTick(); });
  recovery_loop_ = std::make_unique<PeriodicTask>("FallbackStore", options_.recovery_period,
                                                  [this] { RecoveryTick(); });
  log::Line("[FallbackStore] 已启动 Redis 健康检测（健康检测 30s，降级恢复 5s，含自动迁移）");
}

FallbackStore::~FallbackStore() {
  // Stop the probes before the members they use go away.
  health_loop_.reset();
  recovery_loop_.reset();
}

// Nothing here sets degraded_ back to false, so Metrics keeps reporting the outage after recovery.
// healthy_ returns to true only through SwitchBackAfterMigration.
void FallbackStore::FallBack(const std::string& line) {
  log::Line(line);
  healthy_.store(false);
  degraded_.store(true);
}

// Only an error triggers the fallback. A successful answer is returned as it stands, even an empty
// Get or a false from Update, without asking memory. After an error the caller sees the memory
// result, and the Redis error text reaches the log only if with_error is set.
template <class T, class RedisOp, class MemoryOp>
Result<T> FallbackStore::Route(const char* failure_line, bool with_error, RedisOp redis_op,
                               MemoryOp memory_op) {
  if (healthy_.load()) {
    Result<T> r = redis_op();
    if (r) return r;
    FallBack(with_error ? std::string(failure_line) + ": " + r.error().message()
                        : std::string(failure_line));
  }
  return memory_op();
}

Result<std::optional<Session>> FallbackStore::Get(const std::string& id) {
  return Route<std::optional<Session>>(
      "[FallbackStore] Redis Get 失败，降级到内存", true, [&] { return redis_.Get(id); },
      [&] { return memory_.Get(id); });
}

Result<void> FallbackStore::Set(const Session& s) {
  return Route<void>(
      "[FallbackStore] Redis Set 失败，降级到内存", false, [&] { return redis_.Set(s); },
      [&] { return memory_.Set(s); });
}

Result<bool> FallbackStore::Update(const Session& s) {
  return Route<bool>(
      "[FallbackStore] Redis Update 失败，降级到内存", false, [&] { return redis_.Update(s); },
      [&] { return memory_.Update(s); });
}

Result<void> FallbackStore::Delete(const std::string& id) {
  return Route<void>(
      "[FallbackStore] Redis Delete 失败，降级到内存", false, [&] { return redis_.Delete(id); },
      [&] {
        // A session this store held joins the deletions that are always
        // carried out. Any other id may name a session Redis held before
        // the outage, or nothing at all (anyone can send a cookie): it goes
        // to a bounded list of its own, so a flood of made-up ids can never
        // crowd out the deletions that matter.
        auto held = memory_.Get(id);
        auto done = memory_.Delete(id);
        if (held && held->has_value()) {
          Remember({.id = id, .uid = (*held)->UserID});
        } else {
          RememberUnheld(id);
        }
        return done;
      });
}

Result<void> FallbackStore::DeleteByUID(std::uint64_t uid) {
  return Route<void>(
      "[FallbackStore] Redis DeleteByUID 失败，降级到内存", false,
      [&] {
        // Sessions made in memory during an outage and not yet moved back
        // end as well: ending a user's sessions must not spare any.
        auto ended = redis_.DeleteByUID(uid);
        if (ended) (void)memory_.DeleteByUID(uid);
        return ended;
      },
      [&] {
        Remember({.uid = uid});
        return memory_.DeleteByUID(uid);
      });
}

Result<void> FallbackStore::DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) {
  return Route<void>(
      "[FallbackStore] Redis DeleteByUIDExclude 失败，降级到内存", false,
      [&] { return redis_.DeleteByUIDExclude(uid, keep); },
      [&] {
        Remember({.uid = uid, .keep = keep});
        return memory_.DeleteByUIDExclude(uid, keep);
      });
}

void FallbackStore::Remember(PendingDelete d) {
  std::lock_guard lock(pending_mu_);
  if (d.id.empty()) {
    // A member's later deletion covers their earlier ones of the same kind
    // (all sessions covers everything).
    std::erase_if(pending_deletes_, [&](const PendingDelete& old) {
      if (old.uid != d.uid || !old.id.empty()) return false;
      return !d.keep || old.keep == d.keep;
    });
  }
  if (pending_deletes_.size() >= kMaxPendingDeletes) {
    // Never dropped without a word: the member's sessions also carry the
    // revocation mark in the database, so a forced sign-out still holds.
    log::Printf("[FallbackStore] 降级期间的删除记录已达上限 {}，未能记住 uid={} sid={}",
                kMaxPendingDeletes, d.uid, d.id.empty() ? "*" : log::Redacted(d.id));
    return;
  }
  pending_deletes_.push_back(std::move(d));
}

void FallbackStore::RememberUnheld(const std::string& id) {
  std::lock_guard lock(pending_mu_);
  if (unheld_deletes_.size() >= kMaxUnheldDeletes) {
    unheld_deletes_.pop_front();
    if (unheld_dropped_++ == 0) {
      log::Printf("[FallbackStore] 降级期间未知会话的删除记录已达上限 {}，最早的记录被替换",
                  kMaxUnheldDeletes);
    }
  }
  unheld_deletes_.push_back(id);
}

bool FallbackStore::ReplayDeletes() {
  std::vector<PendingDelete> todo;
  {
    std::lock_guard lock(pending_mu_);
    todo.swap(pending_deletes_);
    for (std::string& id : unheld_deletes_) todo.push_back({.id = std::move(id)});
    unheld_deletes_.clear();
    if (unheld_dropped_ > 0) {
      log::Printf("[FallbackStore] 降级期间共有 {} 条未知会话的删除未能保留", unheld_dropped_);
      unheld_dropped_ = 0;
    }
  }
  for (std::size_t i = 0; i < todo.size(); ++i) {
    const PendingDelete& d = todo[i];
    Result<void> done;
    if (!d.id.empty()) {
      done = redis_.Delete(d.id);
    } else if (d.uid != 0) {
      done = d.keep ? redis_.DeleteByUIDExclude(d.uid, *d.keep) : redis_.DeleteByUID(d.uid);
    }
    if (!done) {
      log::Printf("[FallbackStore] 迁移前同步降级期间的删除失败: {}，保持内存模式",
                  done.error().message());
      std::lock_guard lock(pending_mu_);
      pending_deletes_.insert(pending_deletes_.begin(), todo.begin() + static_cast<long>(i),
                              todo.end());
      return false;
    }
  }
  return true;
}

Result<std::vector<Session>> FallbackStore::ListByUID(std::uint64_t uid) {
  return Route<std::vector<Session>>(
      "[FallbackStore] Redis ListByUID 失败，降级到内存", true,
      [&] { return redis_.ListByUID(uid); }, [&] { return memory_.ListByUID(uid); });
}

int FallbackStore::Cleanup() { return healthy_.load() ? 0 : memory_.Cleanup(); }

// Only the memory state reports a real session count; both Redis states put -1 in that place.
StoreMetrics FallbackStore::Metrics() {
  if (!healthy_.load()) {
    StoreMetrics m = memory_.Metrics();
    return StoreMetrics{"memory", false, true, "", m.ActiveCount};
  }
  if (degraded_.load()) {
    return StoreMetrics{"redis", true, true, "Redis 已恢复，但存在历史降级记录（重启后清除）", -1};
  }
  return StoreMetrics{"redis", true, false, "", -1};
}

bool FallbackStore::Ping() { return client_.Ping(options_.ping_deadline).has_value(); }

void FallbackStore::HealthTick() {
  // Read before the ping, which takes time. A request may clear the flag in between, and the
  // decision below rests on this earlier value.
  bool was_healthy = healthy_.load();
  bool up = Ping();
  if (up && !was_healthy) {
    SwitchBackAfterMigration();
  } else if (!up && was_healthy) {
    FallBack("[FallbackStore] Redis 不可用，已降级为内存存储");
  }
  // Otherwise the mode stays. In particular a request that fell back while
  // this probe was pinging must not be switched back to Redis here: its
  // session is in memory and only a migration may take the store back.
}

void FallbackStore::RecoveryTick() {
  if (healthy_.load()) return;
  bool expected = false;
  if (!recovering_.compare_exchange_strong(expected, true)) return;
  if (Ping()) SwitchBackAfterMigration();
  recovering_.store(false);
}

void FallbackStore::SwitchBackAfterMigration() {
  // A migration already running (busy) switches the store itself when it
  // succeeds; switching here would hide the sessions it is still moving, and
  // strand them in memory if it then failed.
  MigrationOutcome outcome = MigrateSessions();
  if (outcome == MigrationOutcome::kDone || outcome == MigrationOutcome::kNothingToDo) {
    healthy_.store(true);
  }
}

FallbackStore::MigrationOutcome FallbackStore::MigrateSessions() {
  bool expected = false;
  if (!migrating_.compare_exchange_strong(expected, true)) return MigrationOutcome::kBusy;
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{migrating_};

  if (!ReplayDeletes()) return MigrationOutcome::kFailed;

  std::vector<Session> snapshot = memory_.Snapshot();
  if (snapshot.empty()) {
    log::Line("[FallbackStore] 无需迁移（降级期间无活跃会话）");
    return MigrationOutcome::kNothingToDo;
  }

  // A user who logged in again from the same browser during the outage keeps
  // only the new session.
  for (const auto& s : snapshot) {
    auto existing = redis_.ListByUID(s.UserID);
    if (!existing) {
      log::Printf("[FallbackStore] 迁移时查找旧会话失败 uid={} err={}", s.UserID,
                  existing.error().message());
      continue;
    }
    for (const auto& old : *existing) {
      if (old.ID == s.ID || old.IP != s.IP || old.UserAgent != s.UserAgent) continue;
      if (auto del = redis_.Delete(old.ID); !del) {
        log::Printf("[FallbackStore] 迁移时清理同设备旧会话失败 sid={} err={}",
                    log::Redacted(old.ID), del.error().message());
      }
    }
  }

  std::vector<RedisCommand> pipeline;
  for (const auto& s : snapshot) {
    for (auto& cmd : SetSessionCommands(s, EncodeSession(s), redis_.timeouts().For(s))) {
      pipeline.push_back(std::move(cmd));
    }
  }
  if (auto done = client_.Pipeline(pipeline); !done) {
    log::Printf("[FallbackStore] 迁移到 Redis 失败: {}，保持内存模式", done.error().message());
    return MigrationOutcome::kFailed;
  }
  for (const auto& s : snapshot) (void)memory_.Delete(s.ID);
  // A session of the snapshot ended while it was being copied: its
  // deletion was remembered meanwhile and is carried out on the copy now.
  if (!ReplayDeletes()) return MigrationOutcome::kFailed;
  log::Printf("[FallbackStore] Redis 已恢复，静默迁移 {} 条会话（内存已释放）", snapshot.size());
  return MigrationOutcome::kDone;
}

}  // namespace lv::session
