#include "cache/home_page_cache.h"

#include <mutex>

namespace lv::cache {

bool HomePageCache::Get(Entry* out) const {
  std::shared_lock lock(mu_);
  if (expires_ == TimePoint{} || clock_.Now() > expires_) return false;
  *out = entry_;
  return true;
}

void HomePageCache::Set(const std::vector<model::Post>& posts, std::int64_t total) {
  std::unique_lock lock(mu_);
  entry_.posts = posts;
  entry_.total = total;
  expires_ = clock_.Now() + ttl_;
}

void HomePageCache::Invalidate() {
  std::unique_lock lock(mu_);
  entry_ = Entry{};
  expires_ = TimePoint{};
}

}  // namespace lv::cache
