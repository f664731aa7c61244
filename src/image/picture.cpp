/*
 * Holds the shared errors and the checks around pixel buffers: decoders test the declared size,
 * then allocate through NewPicture, while encoding and scaling test finished pictures with
 * Consistent.
 */
#include <new>
#include <string>

#include "image/internal.h"

namespace lv::image {

const Error ErrTooManyPixels("图片尺寸过大（超过 4000 万像素），请缩小后再上传");
const Error ErrUnknownFormat("无法识别的图片格式");

namespace internal {

std::unexpected<Error> Failure(std::string_view action, std::string_view reason) {
  std::string text(action);
  text += "：";
  text += reason;
  return Fail(std::move(text));
}

Result<void> CheckDeclaredSize(std::string_view action, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return Failure(action, "图片尺寸为零");
  // Both sides come from at most 32-bit header fields: the product fits.
  if (width * height > kMaxPixels) return Fail(ErrTooManyPixels);
  return {};
}

Result<Picture> NewPicture(std::string_view action, int width, int height) {
  Picture pic{.width = width, .height = height};
  try {
    // The casts make the product run in size_t, not int; resize zero-fills, which gives
    // transparent black.
    pic.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    return Failure(action, "内存不足");
  }
  return pic;
}

bool Consistent(const Picture& pic) {
  // The remainder test matters because the division below rounds down: a 1×1 picture with 5 bytes
  // would otherwise pass as 5/4 = 1.
  if (pic.width <= 0 || pic.height <= 0 || pic.rgba.size() % 4 != 0) return false;
  return static_cast<std::uint64_t>(pic.width) * static_cast<std::uint64_t>(pic.height) ==
         pic.rgba.size() / 4;
}

}  // namespace internal
}  // namespace lv::image
