// The home page's post list, kept for a short time so that the hottest page
// costs no post query while the cache is warm. Post changes that can alter
// the list clear it at once; everything else shows when the entry expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "base/clock.h"
#include "model/post.h"

namespace lv::cache {

class HomePageCache {
 public:
  struct Entry {
    std::vector<model::Post> posts;  // a copy; callers never share the cached list
    std::int64_t total = 0;          // public posts when the entry was filled
  };

  HomePageCache(std::chrono::seconds ttl, const Clock& clock) : ttl_(ttl), clock_(clock) {}

  // The cached entry, or false when it has expired or was never filled.
  bool Get(Entry* out) const;
  // Stores a copy of `posts` and `total`, valid for the lifetime from now.
  void Set(const std::vector<model::Post>& posts, std::int64_t total);
  // Empties the entry so the next Get misses.
  void Invalidate();

 private:
  const std::chrono::seconds ttl_;
  const Clock& clock_;
  mutable std::shared_mutex mu_;
  Entry entry_;
  TimePoint expires_{};  // the zero time counts as expired
};

}  // namespace lv::cache
