#include "cache/home_page_cache.h"

namespace lv::cache {

std::shared_ptr<const HomePageCache::Snapshot> HomePageCache::GetOrFill(const Filler& fill) {
  auto got = cache_.GetOrLoad(
      [&](bool& keep) -> Result<std::shared_ptr<const Snapshot>> { return fill(keep); });
  return got ? *got : nullptr;  // a filler never fails; it reports `complete`
}

}  // namespace lv::cache
