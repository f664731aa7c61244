// libFuzzer target for the picture layer. The input is an uploaded file:
// it is decoded by content, and what decodes small enough goes down the
// avatar path (centre crop, scale, lossy WebP) so the whole chain sees
// hostile pixels. Besides crashes, hangs, leaks and sanitizer reports it
// checks that a decoded picture is consistent and within the pixel limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"

namespace {

// Larger pictures are valid but only slow the search down.
constexpr int kMaxTransformSide = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  namespace image = lv::image;
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  lv::Result<image::Picture> pic = image::Decode(input);
  if (!pic) return 0;

  const std::int64_t pixels = std::int64_t{pic->width} * pic->height;
  if (pic->width <= 0 || pic->height <= 0 || pixels > image::kMaxPixels ||
      pic->rgba.size() != static_cast<std::size_t>(pixels) * 4) {
    __builtin_trap();
  }
  if (pic->width > kMaxTransformSide || pic->height > kMaxTransformSide) return 0;

  image::Picture square = image::CenterCrop(*pic);
  if (square.width != square.height || square.rgba.empty()) __builtin_trap();
  lv::Result<image::Picture> small = image::Scale(square, 64, 64);
  if (!small) __builtin_trap();  // a sane size must always scale
  lv::Result<std::string> webp = image::EncodeWebP(*small, 50);
  if (!webp) __builtin_trap();
  return 0;
}
