// Pictures from untrusted uploads: recognise, decode, crop, scale, encode.
// Every decoder reads the declared size first and refuses pixel floods
// before any pixel memory exists; failures come back as errors, never as
// exceptions or aborts. The codec libraries stay out of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lv::image {

enum class Format { kUnknown, kJpeg, kPng, kGif, kWebp };

// The format by its magic bytes alone; names and declared types lie.
Format Sniff(std::string_view bytes);

// Non-premultiplied RGBA8, row-major, stride width*4.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// 40 megapixels: larger than any phone photo, and its RGBA buffer (160 MB)
// is as much as one upload may claim.
inline constexpr std::int64_t kMaxPixels = 40'000'000;

extern const Error ErrTooManyPixels;  // returned as is: test with Is()
extern const Error ErrUnknownFormat;

// JPEG, PNG, GIF (first frame on a transparent canvas of the logical screen
// size, honouring its transparent colour) and still WebP, chosen by content.
// Refuses width*height > kMaxPixels with ErrTooManyPixels and zero sizes
// before allocating; other failures say which codec and why.
Result<Picture> Decode(std::string_view bytes);

// WebP only; anything else is ErrUnknownFormat.
Result<Picture> DecodeWebP(std::string_view bytes);

// Plain copies (no blending) of a square. CenterCrop takes the largest
// centred one. SubImage takes size×size at (x, y); a square reaching outside
// the picture is shrunk to fit and moved inside, so it never reads out of
// bounds. A picture whose buffer does not match its size gives an empty one.
Picture CenterCrop(const Picture& src);
Picture SubImage(const Picture& src, int x, int y, int size);

// Resamples to width×height with the Catmull-Rom kernel, alpha-aware.
Result<Picture> Scale(const Picture& src, int width, int height);

// Lossy WebP at quality 0..100 (clamped).
Result<std::string> EncodeWebP(const Picture& pic, int quality);

// The lossy WebP at the highest quality in 1..80 that is at most `budget`
// bytes; std::nullopt when even quality 1 is larger.
Result<std::optional<std::string>> EncodeWebPWithin(const Picture& pic, std::size_t budget);

// Baseline JPEG with 4:2:0 chroma, quality 1..100 (clamped). Alpha is
// dropped: transparent pixels show whatever colour they hold.
Result<std::string> EncodeJpeg(const Picture& pic, int quality);

// Lossless RGBA PNG.
Result<std::string> EncodePng(const Picture& pic);

}  // namespace lv::image
