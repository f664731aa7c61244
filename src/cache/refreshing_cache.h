// One value kept for a short time and refreshed by one caller at a time.
//
// A fresh value is shared by every reader. Once it expires, the first
// caller refreshes it while the others keep getting the previous value, so
// no visitor waits for the refill under load. Invalidate() drops the value at
// once: after a change nobody is served what it changed, and callers wait
// for the one refresh instead. A refresh that started before an invalidation
// is used by its caller but not kept.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/clock.h"
#include "base/error.h"

namespace lv::cache {

// Reads answered from the kept value (fresh, or the previous one while a
// refresh runs) and reads that loaded.
struct CacheStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

template <class T>
class RefreshingCache {
 public:
  using Value = std::shared_ptr<const T>;
  // Loads a value; sets `keep` to false for a value good for this caller
  // only (a partial read), which is then not stored.
  using Loader = std::function<Result<Value>(bool& keep)>;

  RefreshingCache(std::chrono::seconds ttl, const Clock& clock) : ttl_(ttl), clock_(clock) {}

  Result<Value> GetOrLoad(const Loader& load) {
    Value previous;
    {
      std::shared_lock lock(mu_);
      if (value_ && clock_.Now() <= expires_) return Hit(value_);
      previous = value_;  // null after an invalidation
    }
    std::unique_lock loading(load_mu_, std::defer_lock);
    if (previous) {
      if (!loading.try_lock()) return Hit(previous);  // being refreshed: serve the previous value
    } else {
      loading.lock();
      std::shared_lock lock(mu_);
      if (value_ && clock_.Now() <= expires_) return Hit(value_);  // filled while we waited
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t generation;
    {
      std::shared_lock lock(mu_);
      generation = generation_;
    }
    bool keep = true;
    auto loaded = load(keep);
    if (!loaded) return loaded;
    if (keep) {
      std::unique_lock lock(mu_);
      if (generation == generation_) {
        value_ = *loaded;
        expires_ = clock_.Now() + ttl_;
      }
    }
    return loaded;
  }

  CacheStats Stats() const {
    return {hits_.load(std::memory_order_relaxed), misses_.load(std::memory_order_relaxed)};
  }

  void Invalidate() {
    std::unique_lock lock(mu_);
    value_.reset();
    expires_ = TimePoint{};
    ++generation_;
  }

 private:
  Value Hit(Value v) {
    hits_.fetch_add(1, std::memory_order_relaxed);
    return v;
  }

  const std::chrono::seconds ttl_;
  const Clock& clock_;
  std::mutex load_mu_;  // held by the one caller refreshing
  mutable std::shared_mutex mu_;
  Value value_;                   // guarded by mu_
  TimePoint expires_{};           // guarded by mu_
  std::uint64_t generation_ = 0;  // guarded by mu_; raised by Invalidate
  std::atomic<std::uint64_t> hits_{0};
  std::atomic<std::uint64_t> misses_{0};
};

}  // namespace lv::cache
