// Reading numbers from the query and the path the way every list and
// detail handler does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"

namespace lv::common {

// The query value `name` as a signed decimal; `fallback` (text) when the
// key is absent. Anything that is not a decimal integer counts as 0.
std::int64_t QueryInt(const http::Context& ctx, std::string_view name, std::string_view fallback);

// The path parameter `name` as a row id: an unsigned decimal that fits a
// database id. nullopt for anything else.
std::optional<std::int64_t> PathID(const http::Context& ctx, std::string_view name = "id");

// The page links of a list: the previous page (at least 1) and the next
// (at most the last page).
struct PageLinks {
  std::int64_t prev = 1;
  std::int64_t next = 0;
};
PageLinks LinksFor(std::int64_t page, std::int64_t total_pages);

}  // namespace lv::common
