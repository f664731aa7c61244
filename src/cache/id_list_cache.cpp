#include "cache/id_list_cache.h"

namespace lv::cache {

std::shared_ptr<const IdListCache::Ids> IdListCache::Fresh() const {
  std::shared_lock lock(mu_);
  if (expires_ == TimePoint{} || clock_.Now() > expires_) return nullptr;
  return ids_;
}

Result<std::shared_ptr<const IdListCache::Ids>> IdListCache::GetOrLoad(const Loader& load) {
  if (auto ids = Fresh()) return ids;
  std::lock_guard loading(load_mu_);
  if (auto ids = Fresh()) return ids;  // loaded by the caller we waited for
  std::uint64_t generation;
  {
    std::shared_lock lock(mu_);
    generation = generation_;
  }
  auto loaded = load();
  if (!loaded) return Fail(loaded.error());
  auto ids = std::make_shared<const Ids>(std::move(*loaded));
  std::unique_lock lock(mu_);
  // A change during the load may not be in what was read: use it once,
  // store it only when nothing was invalidated meanwhile.
  if (generation == generation_) {
    ids_ = ids;
    expires_ = clock_.Now() + ttl_;
  }
  return ids;
}

void IdListCache::Invalidate() {
  std::unique_lock lock(mu_);
  ids_.reset();
  expires_ = TimePoint{};
  ++generation_;
}

}  // namespace lv::cache
