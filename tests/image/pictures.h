// Small pictures and encoded files built in the tests, so no binary
// fixtures are needed for the ordinary cases.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace lv::testing {

using image::Picture;

// Red grows to the right, green downwards; alpha from 64 to 255 along the
// diagonal when `with_alpha`, opaque otherwise.
inline Picture Gradient(int width, int height, bool with_alpha = false) {
  Picture pic{.width = width, .height = height};
  pic.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The divisor is at least 1, so a one-pixel side gives 0 instead of dividing by zero. At
      // width 3 the reds are 0, 127 and 255.
      pic.rgba.push_back(static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1)));
      pic.rgba.push_back(static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1)));
      pic.rgba.push_back(128);
      pic.rgba.push_back(with_alpha ? static_cast<std::uint8_t>(
                                          64 + (x + y) * 191 / std::max(width + height - 2, 1))
                                    : 255);
    }
  }
  return pic;
}

inline Picture Flat(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
  Picture pic{.width = width, .height = height};
  // The product is computed in int, so width times height must fit in one.
  for (int i = 0; i < width * height; ++i) pic.rgba.insert(pic.rgba.end(), {r, g, b, a});
  return pic;
}

// Four bytes per pixel, rows without padding: (1, 2) at width 12 starts at byte 100. Coordinates
// are not checked, and the pointer lasts only while the picture's buffer does.
inline const std::uint8_t* Pixel(const Picture& pic, int x, int y) {
  return pic.rgba.data() + (static_cast<std::size_t>(y) * pic.width + x) * 4;
}

// One GIF frame on a logical screen, written with giflib's encoder.
struct GifSpec {
  int screen_width = 1, screen_height = 1;
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  // With this default no graphics control block is written at all.
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<GifColorType> palette = {{0, 0, 0}, {255, 255, 255}};  // a power of two
  std::vector<GifPixelType> indices;                                 // width*height, row-major
};

// giflib's write callback. UserData is the string given to EGifOpen, and returning n reports that
// all the bytes were taken.
inline int AppendToString(GifFileType* gif, const GifByteType* bytes, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
  return n;
}

inline std::string EncodeGif(const GifSpec& spec) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToString, &error);
  if (gif == nullptr) return {};
  // Has to come before the screen descriptor, because giflib writes the version signature together
  // with it.
  EGifSetGifVersion(gif, true);
  ColorMapObject* palette =
      GifMakeMapObject(static_cast<int>(spec.palette.size()), spec.palette.data());
  bool ok = EGifPutScreenDesc(gif, spec.screen_width, spec.screen_height, 8, 0, palette) == GIF_OK;
  if (ok && spec.transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock gcb{.DisposalMode = DISPOSAL_UNSPECIFIED,
                             .UserInputFlag = false,
                             .DelayTime = 0,
                             .TransparentColor = spec.transparent};
    GifByteType ext[4];
    std::size_t n = EGifGCBToExtension(&gcb, ext);
    // The control block applies to the image that follows it, so it must be written before the
    // image descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlaced,
                              nullptr) == GIF_OK;
  // giflib wants the rows in file order: the interlace passes for an
  // interlaced frame.
  std::vector<int> rows;
  // For a height of 9 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7.
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (spec.interlaced ? 4 : 1); ++pass) {
    int start = spec.interlaced ? starts[pass] : 0, step = spec.interlaced ? steps[pass] : 1;
    for (int y = start; y < spec.height; y += step) rows.push_back(y);
  }
  // EGifPutLine takes a non-const pointer, so each row is copied out of the const spec.
  std::vector<GifPixelType> line(spec.width);
  for (int y : rows) {
    if (!ok) break;
    line.assign(spec.indices.begin() + y * spec.width, spec.indices.begin() + (y + 1) * spec.width);
    ok = EGifPutLine(gif, line.data(), spec.width) == GIF_OK;
  }
  // Closing writes the trailer and releases the handle, so it runs after a failure as well, and
  // before out is returned.
  EGifCloseFile(gif, &error);
  // giflib made its own copy for the screen, so this one still belongs to us.
  GifFreeMapObject(palette);
  // A file that failed halfway is dropped; callers see an empty string.
  return ok ? out : std::string();
}

}  // namespace lv::testing
