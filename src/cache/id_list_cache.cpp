/*
 * Moves each loaded list into a shared const vector for the refreshing cache; an empty list counts
 * as a value.
 */
#include "cache/id_list_cache.h"

namespace lv::cache {

Result<std::shared_ptr<const IdListCache::Ids>> IdListCache::GetOrLoad(const Loader& load) {
  return cache_.GetOrLoad([&](bool&) -> Result<std::shared_ptr<const Ids>> {
    auto loaded = load();
    if (!loaded) return Fail(loaded.error());
    return std::make_shared<const Ids>(std::move(*loaded));
  });
}

}  // namespace lv::cache
