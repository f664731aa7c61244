/*
 * Decodes a still WebP to RGBA in two stages: libwebp first reads the features from the header,
 * and only after the size and animation checks is a picture allocated for it to fill.
 */
#include <webp/decode.h>

#include "image/internal.h"

namespace lv::image {
namespace {

constexpr std::string_view kAction = "WebP 解码失败";

std::string_view StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "内存不足";
    case VP8_STATUS_INVALID_PARAM:
      return "参数无效";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "数据损坏";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "不支持的特性";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "数据不完整";
    default:
      return "未知错误";
  }
}

}  // namespace

Result<Picture> DecodeWebP(std::string_view bytes) {
  // Decode has already sniffed the bytes, but this function can also be called directly.
  if (Sniff(bytes) != Format::kWebp) return Fail(ErrUnknownFormat);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features);
      status != VP8_STATUS_OK) {
    return internal::Failure(kAction, StatusText(status));
  }
  if (auto ok = internal::CheckDeclaredSize(kAction, features.width, features.height); !ok) {
    return Fail(ok.error());
  }
  // Animations need libwebpdemux; the simple decoder refuses them anyway.
  if (features.has_animation) return internal::Failure(kAction, "不支持动图");

  Result<Picture> pic = internal::NewPicture(kAction, features.width, features.height);
  if (!pic) return pic;
  // The pixels go straight into the picture's buffer, with its size as the limit and four bytes
  // per pixel as the stride. Failure shows only as a null return, so the message cannot name a
  // precise cause.
  if (WebPDecodeRGBAInto(data, bytes.size(), pic->rgba.data(), pic->rgba.size(), pic->width * 4) ==
      nullptr) {
    return internal::Failure(kAction, "数据损坏或不完整");
  }
  return pic;
}

}  // namespace lv::image
