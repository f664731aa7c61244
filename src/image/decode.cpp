/*
 * Picks the decoder by the format Sniff finds in the bytes and passes its result or error through
 * unchanged; unrecognised input gives ErrUnknownFormat.
 */
#include "image/internal.h"

namespace lv::image {

Result<Picture> Decode(std::string_view bytes) {
  switch (Sniff(bytes)) {
    case Format::kJpeg:
      return internal::DecodeJpeg(bytes);
    case Format::kPng:
      return internal::DecodePng(bytes);
    case Format::kGif:
      return internal::DecodeGif(bytes);
    case Format::kWebp:
      return DecodeWebP(bytes);
    case Format::kUnknown:
      break;
  }
  return Fail(ErrUnknownFormat);
}

}  // namespace lv::image
