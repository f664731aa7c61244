// An ordered list of row ids kept for a short time: the public post list in
// display order, so that any page of it, however deep, costs one read of
// its rows by primary key instead of walking the list up to the page.
// Changes of the list clear it; the rest shows when it expires (see
// RefreshingCache for how an expired list is refreshed).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "cache/refreshing_cache.h"

namespace lv::cache {

class IdListCache {
 public:
  using Ids = std::vector<std::int64_t>;
  using Loader = std::function<Result<Ids>()>;

  IdListCache(std::chrono::seconds ttl, const Clock& clock) : cache_(ttl, clock) {}

  // The stored list, or the list `load` returns, which is then stored. One
  // caller loads at a time; the others wait for its result, or get the
  // expired list while it is refreshed. A failed load stores nothing.
  Result<std::shared_ptr<const Ids>> GetOrLoad(const Loader& load);
  void Invalidate() { cache_.Invalidate(); }
  CacheStats Stats() const { return cache_.Stats(); }

 private:
  RefreshingCache<Ids> cache_;
};

}  // namespace lv::cache
