// Values kept by key for a short time, at most `capacity` of them (search
// results by query and page, the studio's trends). Concurrent callers
// asking for the same missing key wait for one load instead of each loading
// it; with Stale::kServe, callers of an expired key get the expired value
// while one of them reloads it. Clear() drops everything at once; a load
// that started before it is returned to its callers but not kept. Expired
// entries make room first, then the ones closest to expiring.
//
// A load that fails or throws keeps nothing and ends its key's flight
// before anyone hears of it: the callers waiting for it get its error (an
// exception reaches only the caller whose loader threw), and the next call
// loads again.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/clock.h"
#include "base/error.h"
#include "cache/refreshing_cache.h"

namespace lv::cache {

// What callers of an expired key get while another caller reloads it.
enum class Stale { kWait, kServe };

template <class T>
class KeyedCache {
 public:
  using Value = std::shared_ptr<const T>;
  using Loader = std::function<Result<Value>()>;

  // A zero ttl keeps nothing: every call loads.
  KeyedCache(std::chrono::seconds ttl, std::size_t capacity, const Clock& clock,
             Stale stale = Stale::kWait)
      : ttl_(ttl), capacity_(capacity < 1 ? 1 : capacity), clock_(clock), stale_(stale) {}

  Result<Value> GetOrLoad(const std::string& key, const Loader& load) {
    if (ttl_.count() <= 0) return load();
    std::promise<Result<Value>> loading;
    std::shared_future<Result<Value>> other_load;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mu_);
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.value && clock_.Now() <= it->second.expires) {
        hits_.fetch_add(1, std::memory_order_relaxed);
        return it->second.value;
      }
      if (it != entries_.end() && it->second.flight.valid()) {
        if (stale_ == Stale::kServe && it->second.value) {
          hits_.fetch_add(1, std::memory_order_relaxed);
          return it->second.value;
        }
        other_load = it->second.flight;
      } else {
        if (it == entries_.end()) {
          MakeRoom();
          it = entries_.emplace(key, Entry{}).first;
        }
        it->second.flight = loading.get_future().share();
        generation = generation_;
      }
    }
    if (other_load.valid()) return other_load.get();  // being loaded: wait for that load
    misses_.fetch_add(1, std::memory_order_relaxed);
    Result<Value> loaded = Fail("加载失败");
    try {
      loaded = load();
    } catch (...) {
      Finish(key, generation, nullptr);
      loading.set_value(Fail("加载失败"));
      throw;
    }
    Finish(key, generation, loaded ? *loaded : nullptr);
    loading.set_value(loaded);
    return loaded;
  }

  void Clear() {
    std::lock_guard lock(mu_);
    ++generation_;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.flight.valid()) {
        it->second.value.reset();
        ++it;
      } else {
        it = entries_.erase(it);
      }
    }
  }

  CacheStats Stats() const {
    return {hits_.load(std::memory_order_relaxed), misses_.load(std::memory_order_relaxed)};
  }

 private:
  struct Entry {
    Value value;
    TimePoint expires{};
    std::shared_future<Result<Value>> flight;  // valid while one caller loads
  };

  // Called with mu_ held, before a new key is added.
  void MakeRoom() {
    if (entries_.size() < capacity_) return;
    const TimePoint now = clock_.Now();
    for (auto it = entries_.begin(); it != entries_.end();) {
      bool idle = !it->second.flight.valid();
      it = idle && (!it->second.value || it->second.expires < now) ? entries_.erase(it) : ++it;
    }
    while (entries_.size() >= capacity_) {
      auto soonest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.flight.valid()) continue;
        if (soonest == entries_.end() || it->second.expires < soonest->second.expires) soonest = it;
      }
      if (soonest == entries_.end()) return;  // every entry is loading
      entries_.erase(soonest);
    }
  }

  void Finish(const std::string& key, std::uint64_t generation, Value value) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    it->second.flight = {};
    if (value && generation == generation_) {
      it->second.value = std::move(value);
      it->second.expires = clock_.Now() + ttl_;
    } else if (!it->second.value) {
      entries_.erase(it);
    }
  }

  const std::chrono::seconds ttl_;
  const std::size_t capacity_;
  const Clock& clock_;
  const Stale stale_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mu_
  std::uint64_t generation_ = 0;                    // guarded by mu_; raised by Clear
  std::atomic<std::uint64_t> hits_{0};
  std::atomic<std::uint64_t> misses_{0};
};

}  // namespace lv::cache
