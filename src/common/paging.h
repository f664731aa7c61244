// The paging rule every list shares: a page size outside 1..100 becomes 20,
// page 1 is the first, and a page at or below 0 reads from the start.
// Written so that extreme requested values cannot overflow.
#pragma once

#include <cstdint>

namespace lv::common {

std::int64_t EffectivePageSize(std::int64_t page_size);
// (page - 1) * effective size; 0 for page <= 1; saturated at the largest
// offset, so a huge page reads past the end.
std::int64_t PageOffset(std::int64_t page, std::int64_t page_size);
// Pages needed for `total` rows at the effective size, rounded up; 0 when
// there are none.
std::int64_t TotalPages(std::int64_t total, std::int64_t page_size);

}  // namespace lv::common
