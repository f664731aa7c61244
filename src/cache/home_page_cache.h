// The home page's post list and category navigation, kept for a short time
// so that the hottest page costs no database read and no conversion while
// the cache is warm. Post changes that can alter the list clear it at once;
// everything else (pins, counters, category edits) shows when the entry
// expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <shared_mutex>
#include <vector>

#include "base/clock.h"
#include "model/post.h"

namespace lv::cache {

class HomePageCache {
 public:
  // One filling of the cache. Immutable once stored: readers share it
  // without copying and without holding the lock.
  struct Snapshot {
    std::vector<model::Post> posts;
    std::int64_t total = 0;                   // public posts when the entry was filled
    std::vector<model::Category> categories;  // the leaf categories
    // The page values built from the above (Posts, PostCount, CategoryNav).
    std::shared_ptr<const nlohmann::json> values;
  };

  HomePageCache(std::chrono::seconds ttl, const Clock& clock) : ttl_(ttl), clock_(clock) {}

  // The stored snapshot, or null when it has expired or was never filled.
  std::shared_ptr<const Snapshot> Get() const;
  // Stores `snapshot`, valid for the lifetime from now.
  void Set(std::shared_ptr<const Snapshot> snapshot);
  // Drops the snapshot so the next Get misses.
  void Invalidate();

 private:
  const std::chrono::seconds ttl_;
  const Clock& clock_;
  mutable std::shared_mutex mu_;
  std::shared_ptr<const Snapshot> snapshot_;  // guarded by mu_
  TimePoint expires_{};                       // the zero time counts as expired
};

}  // namespace lv::cache
