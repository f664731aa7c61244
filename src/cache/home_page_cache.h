// The home page's post list and category navigation, kept for a short time
// so that the hottest page costs no database read and no conversion while
// the cache is warm. Post changes that can alter the list clear it at once;
// everything else (pins, counters, category edits) shows when the entry
// expires, and an expired entry is served while one request refreshes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "base/clock.h"
#include "cache/refreshing_cache.h"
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

  // Fills a snapshot; sets `complete` to false when a read failed, so the
  // snapshot is shown once and not kept.
  using Filler = std::function<std::shared_ptr<const Snapshot>(bool& complete)>;

  HomePageCache(std::chrono::seconds ttl, const Clock& clock) : cache_(ttl, clock) {}

  // The stored snapshot, or the one `fill` makes (see RefreshingCache: an
  // expired snapshot is served while one caller refreshes it).
  std::shared_ptr<const Snapshot> GetOrFill(const Filler& fill);
  // Drops the snapshot: the next request fills a new one.
  void Invalidate() { cache_.Invalidate(); }
  CacheStats Stats() const { return cache_.Stats(); }

 private:
  RefreshingCache<Snapshot> cache_;
};

}  // namespace lv::cache
