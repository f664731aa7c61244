#include <png.h>

#include "image/internal.h"

namespace lv::image::internal {
namespace {

constexpr std::string_view kAction = "PNG 解码失败";

// png_image_free is idempotent and the simplified API frees on its own
// failures, so one guard covers every way out.
struct PngImageGuard {
  png_image* image;
  ~PngImageGuard() { png_image_free(image); }
};

}  // namespace

Result<Picture> DecodePng(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngImageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return Failure(kAction, image.message);
  }
  if (auto ok = CheckDeclaredSize(kAction, image.width, image.height); !ok) return Fail(ok.error());

  Result<Picture> pic =
      NewPicture(kAction, static_cast<int>(image.width), static_cast<int>(image.height));
  if (!pic) return pic;
  // Palette, grey, 16-bit and gamma-tagged files all come out as 8-bit sRGB RGBA.
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_finish_read(&image, nullptr, pic->rgba.data(), 0, nullptr)) {
    return Failure(kAction, image.message);
  }
  return pic;
}

}  // namespace lv::image::internal
