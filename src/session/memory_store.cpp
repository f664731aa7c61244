/*
 * Keeps sessions in one map by id and, in a second, the list of ids each user owns, so that
 * per-user operations need no full scan. Methods that change either map hold the lock exclusively
 * and update both together, while plain reads share it. Expired sessions are dropped when Get
 * meets them or when Cleanup sweeps, and Snapshot merely leaves them out.
 */
#include "session/memory_store.h"

#include <algorithm>
#include <mutex>

#include "base/log.h"

namespace lv::session {

MemoryStore::MemoryStore(SessionTimeouts timeouts, const Clock& clock)
    : timeouts_(timeouts), clock_(clock) {}

// The session's UserID leads to the index list, so the list is edited before the session is
// erased. `id` must not refer to a string stored in either map, since both erasures could destroy
// it during use; Cleanup passes copies.
void MemoryStore::RemoveLocked(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  auto list = by_uid_.find(it->second.UserID);
  if (list != by_uid_.end()) {
    std::erase(list->second, id);
    // Empty lists are dropped so the index doesn't keep users who have no session left.
    if (list->second.empty()) by_uid_.erase(list);
  }
  sessions_.erase(it);
}

Result<std::optional<Session>> MemoryStore::Get(const std::string& id) {
  {
    std::shared_lock lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::optional<Session>();
    if (!it->second.IsExpired(timeouts_.For(it->second), clock_.Now())) {
      return std::optional<Session>(it->second);
    }
  }
  // Removing an expired session needs the exclusive lock, and a shared_mutex can't be upgraded in
  // place, so the shared lock is released first and the lookup starts over.
  std::unique_lock lock(mu_);
  // Re-check: a concurrent Set may have renewed it meanwhile.
  auto it = sessions_.find(id);
  if (it != sessions_.end() && it->second.IsExpired(timeouts_.For(it->second), clock_.Now())) {
    RemoveLocked(id);
  } else if (it != sessions_.end()) {
    return std::optional<Session>(it->second);
  }
  return std::optional<Session>();
}

Result<void> MemoryStore::Set(const Session& s) {
  std::unique_lock lock(mu_);
  auto it = sessions_.find(s.ID);
  // A new id is added to its user's list, an id that changes owner moves between lists, and an
  // unchanged owner leaves the index alone, so an id is not listed twice.
  if (it == sessions_.end()) {
    by_uid_[s.UserID].push_back(s.ID);
  } else if (it->second.UserID != s.UserID) {
    auto old = by_uid_.find(it->second.UserID);
    if (old != by_uid_.end()) {
      std::erase(old->second, s.ID);
      if (old->second.empty()) by_uid_.erase(old);
    }
    by_uid_[s.UserID].push_back(s.ID);
  }
  sessions_[s.ID] = s;
  return {};
}

Result<bool> MemoryStore::Update(const Session& s) {
  std::unique_lock lock(mu_);
  auto it = sessions_.find(s.ID);
  // A different owner counts as no match, which lets Update replace the session without touching
  // the index.
  if (it == sessions_.end() || it->second.UserID != s.UserID) return false;
  it->second = s;
  return true;
}

Result<void> MemoryStore::Delete(const std::string& id) {
  std::unique_lock lock(mu_);
  RemoveLocked(id);
  return {};
}

Result<void> MemoryStore::DeleteByUID(std::uint64_t uid) {
  std::unique_lock lock(mu_);
  auto list = by_uid_.find(uid);
  if (list == by_uid_.end()) return {};
  // Taken now because the list is gone by the time the count is logged.
  std::size_t count = list->second.size();
  for (const auto& id : list->second) sessions_.erase(id);
  by_uid_.erase(list);
  log::Printf("[MemoryStore] DeleteByUID uid={} count={}", uid, count);
  return {};
}

Result<void> MemoryStore::DeleteByUIDExclude(std::uint64_t uid, const std::string& keep) {
  std::unique_lock lock(mu_);
  auto list = by_uid_.find(uid);
  if (list == by_uid_.end()) return {};
  std::vector<std::string> kept;
  int removed = 0;
  // With ids a, b, c and keep b, sessions a and c are erased, the list becomes just b, and the log
  // shows removed=2 kept=1. If keep isn't in the list, the user's whole entry goes.
  for (const auto& id : list->second) {
    if (id == keep) {
      kept.push_back(id);
    } else {
      sessions_.erase(id);
      ++removed;
    }
  }
  std::size_t kept_count = kept.size();
  if (kept.empty()) {
    by_uid_.erase(list);
  } else {
    list->second = std::move(kept);
  }
  log::Printf("[MemoryStore] DeleteByUIDExclude uid={} removed={} kept={}", uid, removed,
              kept_count);
  return {};
}

Result<std::vector<Session>> MemoryStore::ListByUID(std::uint64_t uid) {
  std::vector<std::string> ids;
  {
    // The ids are copied and the lock released because Get locks mu_ itself, possibly exclusively,
    // and would deadlock under this one. A session that ends in between is skipped below.
    std::shared_lock lock(mu_);
    auto list = by_uid_.find(uid);
    if (list != by_uid_.end()) ids = list->second;
  }
  std::vector<Session> out;
  for (const auto& id : ids) {
    auto s = Get(id);
    if (s && s->has_value()) out.push_back(std::move(**s));
  }
  return out;
}

int MemoryStore::Cleanup() {
  std::unique_lock lock(mu_);
  TimePoint now = clock_.Now();
  // Ids are collected first, since RemoveLocked erases from sessions_ and would invalidate the
  // iterator of the loop.
  std::vector<std::string> expired;
  for (const auto& [id, s] : sessions_) {
    if (s.IsExpired(timeouts_.For(s), now)) expired.push_back(id);
  }
  for (const auto& id : expired) RemoveLocked(id);
  if (!expired.empty()) {
    log::Printf("[MemoryStore] Cleanup removed={} remaining={}", expired.size(), sessions_.size());
  }
  return static_cast<int>(expired.size());
}

std::vector<Session> MemoryStore::Snapshot() const {
  std::shared_lock lock(mu_);
  TimePoint now = clock_.Now();
  std::vector<Session> out;
  for (const auto& [id, s] : sessions_) {
    if (!s.IsExpired(timeouts_.For(s), now)) out.push_back(s);
  }
  return out;
}

StoreMetrics MemoryStore::Metrics() {
  // The count includes expired sessions that nothing has removed yet.
  std::shared_lock lock(mu_);
  return StoreMetrics{"memory", true, false, "", static_cast<std::int64_t>(sessions_.size())};
}

void MemoryStore::StartCleanup(std::chrono::milliseconds interval) {
  if (interval <= std::chrono::milliseconds::zero()) interval = std::chrono::minutes(1);
  sweep_ = std::make_unique<PeriodicTask>("MemoryStore", interval, [this] { Cleanup(); });
}

}  // namespace lv::session
