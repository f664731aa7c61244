/*
 * Turns a Range header into an offset and length within a file of the given size. Text it does not
 * understand gives kNone, a start at or past the end gives kUnsatisfiable, and an end past the
 * file is clamped.
 */
#include "http/byte_range.h"

namespace lv::http {

RangeKind ParseRange(std::string_view header, std::uint64_t size, ByteRange* out) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) return RangeKind::kNone;
  std::string_view spec = header.substr(kPrefix.size());
  if (spec.find(',') != std::string_view::npos) return RangeKind::kNone;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeKind::kNone;
  auto parse = [](std::string_view s, std::uint64_t* v) {
    // Nineteen digits always fit in 64 bits, so the sum below cannot overflow.
    if (s.empty() || s.size() > 19) return false;
    std::uint64_t n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *v = n;
    return true;
  };
  std::string_view a = spec.substr(0, dash);
  std::string_view b = spec.substr(dash + 1);
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // suffix: the last n bytes
    std::uint64_t n = 0;
    if (!parse(b, &n)) return RangeKind::kNone;
    if (n == 0) return RangeKind::kUnsatisfiable;
    // "bytes=-500" of a 200-byte file becomes the whole file, {0, 200}.
    if (n > size) n = size;
    *out = {size - n, n};
    return size == 0 ? RangeKind::kUnsatisfiable : RangeKind::kOne;
  }
  if (!parse(a, &first)) return RangeKind::kNone;
  // This also rules out size 0, so size - 1 below cannot wrap.
  if (first >= size) return RangeKind::kUnsatisfiable;
  if (b.empty()) {
    last = size - 1;
  } else {
    if (!parse(b, &last) || last < first) return RangeKind::kNone;
    // With size 100, "bytes=90-150" ends at 99 and gives {90, 10}.
    if (last >= size) last = size - 1;
  }
  *out = {first, last - first + 1};
  return RangeKind::kOne;
}


}  // namespace lv::http
