/*
 * Turns a requested page and size into a row offset and a page count.
 */
#include "common/paging.h"

#include <limits>

namespace lv::common {

std::int64_t EffectivePageSize(std::int64_t page_size) {
  return page_size <= 0 || page_size > 100 ? 20 : page_size;
}

std::int64_t PageOffset(std::int64_t page, std::int64_t page_size) {
  const std::int64_t size = EffectivePageSize(page_size);
  if (page <= 1) return 0;
  // Dividing the limit tests for overflow before the product is formed.
  if (page - 1 > std::numeric_limits<std::int64_t>::max() / size) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return (page - 1) * size;
}

std::int64_t TotalPages(std::int64_t total, std::int64_t page_size) {
  const std::int64_t size = EffectivePageSize(page_size);
  // 41 rows at size 20 give 2 + 1 = 3 pages.
  return total <= 0 ? 0 : total / size + (total % size != 0 ? 1 : 0);
}

}  // namespace lv::common
