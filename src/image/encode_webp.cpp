/*
 * Encodes pictures as lossy WebP, either at a given quality or at the best quality that fits a
 * byte budget. The budget search calls the plain encoder repeatedly and keeps the largest result
 * that fits.
 */
#include <webp/encode.h>

#include <algorithm>

#include "image/internal.h"

namespace lv::image {
namespace {

constexpr std::string_view kAction = "WebP 编码失败";

// Above 80 the files grow fast for little visible gain.
constexpr int kBestBudgetQuality = 80;
constexpr int kWorstQuality = 1;

}  // namespace

Result<std::string> EncodeWebP(const Picture& pic, int quality) {
  if (!internal::Consistent(pic)) return internal::Failure(kAction, "图片为空或数据不完整");
  if (pic.width > WEBP_MAX_DIMENSION || pic.height > WEBP_MAX_DIMENSION) {
    return internal::Failure(kAction, "宽或高超过 16383 像素");
  }
  std::uint8_t* output = nullptr;
  // The encoder allocates the output itself and returns 0 on failure. The bytes are copied out
  // before WebPFree, which also accepts the null left by a failed call.
  std::size_t size = WebPEncodeRGBA(pic.rgba.data(), pic.width, pic.height, pic.width * 4,
                                    static_cast<float>(std::clamp(quality, 0, 100)), &output);
  std::string encoded;
  if (size != 0) encoded.assign(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  if (size == 0) return internal::Failure(kAction, "编码器出错");
  return encoded;
}

Result<std::optional<std::string>> EncodeWebPWithin(const Picture& pic, std::size_t budget) {
  Result<std::string> best_quality = EncodeWebP(pic, kBestBudgetQuality);
  if (!best_quality) return Fail(best_quality.error());
  if (best_quality->size() <= budget) return std::optional(std::move(*best_quality));

  // Size grows with quality: binary search for the highest that fits.
  std::optional<std::string> best;
  // At most seven more encodes follow for the 79 qualities left. The first try is (1+79)/2 = 40;
  // if it fits, the next is (41+79)/2 = 60, otherwise (1+39)/2 = 20.
  int low = kWorstQuality, high = kBestBudgetQuality - 1;  // 80 is known too large
  while (low <= high) {
    int mid = (low + high) / 2;
    Result<std::string> encoded = EncodeWebP(pic, mid);
    if (!encoded) return Fail(encoded.error());
    if (encoded->size() > budget) {
      high = mid - 1;
    } else {
      best = std::move(*encoded);
      low = mid + 1;
    }
  }
  return best;
}

}  // namespace lv::image
