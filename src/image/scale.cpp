#include <stb/stb_image_resize.h>

#include <cstdint>

#include "image/internal.h"

namespace lv::image {
namespace {

constexpr std::string_view kAction = "缩放失败";

// stb sizes its working memory in 32-bit ints, which an extreme ratio (a
// 1×40000 strip turned into 40000×1) overflows into a short buffer; refuse
// well before that.
constexpr std::int64_t kMaxWorkBytes = 256 << 20;

// Input samples feeding one output sample along an axis: Catmull-Rom spans
// 4 samples, stretched by the reduction factor when shrinking.
std::int64_t FilterWidth(std::int64_t in, std::int64_t out) {
  return in > out ? (4 * in + out - 1) / out + 1 : 4;
}

// An upper bound of stbir__calculate_memory, in 64 bits.
std::int64_t WorkBytes(std::int64_t in_w, std::int64_t in_h, std::int64_t out_w,
                       std::int64_t out_h) {
  constexpr std::int64_t kPixel = 4 * sizeof(float);
  constexpr std::int64_t kContributor = 2 * sizeof(int) + 4 * sizeof(float);
  const std::int64_t fw_h = FilterWidth(in_w, out_w), fw_v = FilterWidth(in_h, out_h);
  const std::int64_t contributors = in_w + out_w + fw_h + in_h + out_h + fw_v;
  return contributors * kContributor + (in_w + fw_h) * kPixel + out_w * kPixel * (fw_v + 3);
}

}  // namespace

Result<Picture> Scale(const Picture& src, int width, int height) {
  if (!internal::Consistent(src)) return internal::Failure(kAction, "原图为空或数据不完整");
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels) {
    return internal::Failure(kAction, "目标尺寸无效");
  }
  if (WorkBytes(src.width, src.height, width, height) > kMaxWorkBytes) {
    return internal::Failure(kAction, "缩放比例过大");
  }
  Result<Picture> out = internal::NewPicture(kAction, width, height);
  if (!out) return out;
  // Alpha index 3 without STBIR_FLAG_ALPHA_PREMULTIPLIED: stb weights colour
  // by alpha while filtering, so the colour hidden under transparent pixels
  // cannot bleed into visible edges as a dark or coloured halo. sRGB: the
  // filter averages in linear light, so shrinking fine bright detail on a
  // dark ground does not darken it; a flat colour still comes back exact.
  if (!stbir_resize_uint8_generic(src.rgba.data(), src.width, src.height, src.width * 4,
                                  out->rgba.data(), width, height, width * 4, 4, 3, 0,
                                  STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB,
                                  nullptr)) {
    return internal::Failure(kAction, "内存不足");
  }
  return out;
}

}  // namespace lv::image
