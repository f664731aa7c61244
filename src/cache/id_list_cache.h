// An ordered list of row ids kept for a short time: the public post list in
// display order, so that any page of it, however deep, costs one read of
// its rows by primary key instead of walking the list up to the page.
// Changes of the list clear it; the rest shows when it expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace lv::cache {

class IdListCache {
 public:
  using Ids = std::vector<std::int64_t>;
  using Loader = std::function<Result<Ids>()>;

  IdListCache(std::chrono::seconds ttl, const Clock& clock) : ttl_(ttl), clock_(clock) {}

  // The stored list, or the list `load` returns, which is then stored. One
  // caller loads at a time; the others wait for its result instead of all
  // running the same query. A failed load stores nothing.
  Result<std::shared_ptr<const Ids>> GetOrLoad(const Loader& load);
  void Invalidate();

 private:
  std::shared_ptr<const Ids> Fresh() const;

  const std::chrono::seconds ttl_;
  const Clock& clock_;
  std::mutex load_mu_;  // held while loading
  mutable std::shared_mutex mu_;
  std::shared_ptr<const Ids> ids_;  // guarded by mu_
  TimePoint expires_{};             // guarded by mu_; zero = expired
  std::uint64_t generation_ = 0;    // guarded by mu_; raised by Invalidate
};

}  // namespace lv::cache
