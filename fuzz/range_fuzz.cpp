// libFuzzer target for the Range header of static files. Property: a range
// accepted lies wholly inside the file and is not empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "http/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The first 8 bytes are the file size, the rest the header.
  std::uint64_t file_size = 0;
  if (size >= 8) {
    std::memcpy(&file_size, bytes, 8);
    bytes += 8;
    size -= 8;
  }
  std::string_view header(reinterpret_cast<const char*>(bytes), size);
  for (std::uint64_t n : {file_size, file_size % 4096, std::uint64_t{0}, std::uint64_t{1}}) {
    lv::http::ByteRange range;
    if (lv::http::ParseRange(header, n, &range) == lv::http::RangeKind::kOne) {
      if (range.length == 0 || range.first >= n || range.length > n - range.first) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
