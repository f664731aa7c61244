/*
 * Cuts squares out of 4-byte-per-pixel pictures into new ones. Both entry points answer an
 * inconsistent source with an empty Picture, then choose a square that fits, since CopySquare
 * checks no bounds.
 */
#include <algorithm>
#include <cstring>

#include "image/internal.h"

namespace lv::image {
namespace {

// Copies the side×side square at (x, y), which the callers keep inside `src`.
Picture CopySquare(const Picture& src, int x, int y, int side) {
  Picture out{.width = side, .height = side};
  out.rgba.resize(static_cast<std::size_t>(side) * side * 4);
  const std::size_t row_bytes = static_cast<std::size_t>(side) * 4;
  for (int row = 0; row < side; ++row) {
    // With width 10, x 2 and y 1, row 0 starts at byte (1 * 10 + 2) * 4 = 48.
    const std::uint8_t* from =
        src.rgba.data() + (static_cast<std::size_t>(y + row) * src.width + x) * 4;
    std::memcpy(out.rgba.data() + row * row_bytes, from, row_bytes);
  }
  return out;
}

}  // namespace

Picture CenterCrop(const Picture& src) {
  if (!internal::Consistent(src)) return {};
  int side = std::min(src.width, src.height);
  return CopySquare(src, (src.width - side) / 2, (src.height - side) / 2, side);
}

Picture SubImage(const Picture& src, int x, int y, int size) {
  if (!internal::Consistent(src)) return {};
  int side = std::clamp(size, 0, std::min(src.width, src.height));
  if (side == 0) return {};
  // side is at most the width and the height, so neither upper limit can be negative, as
  // std::clamp needs.
  return CopySquare(src, std::clamp(x, 0, src.width - side), std::clamp(y, 0, src.height - side),
                    side);
}

}  // namespace lv::image
