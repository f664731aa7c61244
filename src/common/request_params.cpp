/*
 * Converts query and path text to 64-bit integers and works out neighbouring page numbers,
 * reporting bad input as 0 or nullopt.
 */
#include "common/request_params.h"

#include <charconv>
#include <limits>

#include "common/context_keys.h"

namespace lv::common {

std::int64_t QueryInt(const http::Context& ctx, std::string_view name, std::string_view fallback) {
  std::optional<std::string> raw = ctx.Query(name);
  std::string_view text = raw ? std::string_view(*raw) : fallback;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text, so 12abc gives 0, as does a number out of range.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::optional<std::int64_t> PathID(const http::Context& ctx, std::string_view name) {
  auto id = common::ParseUIDParam(ctx, name);
  if (!id || *id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*id);
}

// Written so that extreme requested pages cannot overflow.
PageLinks LinksFor(std::int64_t page, std::int64_t total_pages) {
  // With 5 pages, page 3 links to 2 and 4, while page 5 keeps 5 as next.
  return PageLinks{page <= 2 ? 1 : page - 1, page >= total_pages ? total_pages : page + 1};
}

}  // namespace lv::common
