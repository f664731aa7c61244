/*
 * Tells an image's format from its leading signature bytes alone; input that is too short or
 * matches no signature gives kUnknown, and the rest is not examined.
 */
#include "image/image.h"

namespace lv::image {

Format Sniff(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\xFF\xD8\xFF"sv)) return Format::kJpeg;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) return Format::kPng;
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return Format::kGif;
  // "RIFF", a 4-byte size, then the form type.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
    return Format::kWebp;
  }
  return Format::kUnknown;
}

}  // namespace lv::image
