// The Range request header, for static files.
#pragma once

#include <cstdint>
#include <string_view>

namespace lv::http {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

enum class RangeKind { kNone, kOne, kUnsatisfiable };

// Understands one "bytes=a-b", "bytes=a-" or "bytes=-n" range. Several
// ranges or malformed text are answered with the whole file, as allowed.
RangeKind ParseRange(std::string_view header, std::uint64_t size, ByteRange* out);

}  // namespace lv::http
