// Helpers shared by the files of this folder; callers use image.h.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/error.h"
#include "image/image.h"

namespace lv::image::internal {

// "<action>：<reason>", e.g. "PNG 解码失败：Not a PNG file".
std::unexpected<Error> Failure(std::string_view action, std::string_view reason);

// Checks a size read from a header before anything is allocated for it:
// ErrTooManyPixels above kMaxPixels, an `action` failure for a side <= 0.
Result<void> CheckDeclaredSize(std::string_view action, std::int64_t width, std::int64_t height);

// A transparent black picture; running out of memory is an error, not an
// exception.
Result<Picture> NewPicture(std::string_view action, int width, int height);

// True when both sides are positive and the buffer holds exactly
// width*height pixels. Pictures are plain structs: callers can break this.
bool Consistent(const Picture& pic);

Result<Picture> DecodeJpeg(std::string_view bytes);
Result<Picture> DecodePng(std::string_view bytes);
Result<Picture> DecodeGif(std::string_view bytes);

}  // namespace lv::image::internal
