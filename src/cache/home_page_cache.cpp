#include "cache/home_page_cache.h"

#include <mutex>

namespace lv::cache {

std::shared_ptr<const HomePageCache::Snapshot> HomePageCache::Get() const {
  std::shared_lock lock(mu_);
  if (expires_ == TimePoint{} || clock_.Now() > expires_) return nullptr;
  return snapshot_;
}

void HomePageCache::Set(std::shared_ptr<const Snapshot> snapshot) {
  std::unique_lock lock(mu_);
  snapshot_ = std::move(snapshot);
  expires_ = clock_.Now() + ttl_;
}

void HomePageCache::Invalidate() {
  std::unique_lock lock(mu_);
  snapshot_.reset();
  expires_ = TimePoint{};
}

}  // namespace lv::cache
