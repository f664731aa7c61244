// Pictures made in the test, encoded with the image layer: small fixtures
// of any size and pattern without binary files.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "image/image.h"

namespace lv::testing {

// Left half red, right half blue: shows which part a crop kept.
inline image::Picture SplitPicture(int width, int height) {
  image::Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p.rgba[(std::size_t(y) * width + x) * 4];
      const bool left = x < width / 2;
      px[0] = left ? 220 : 20;
      px[1] = 30;
      px[2] = left ? 20 : 220;
      px[3] = 255;
    }
  }
  return p;
}

// Smooth colours, as a photograph has.
inline image::Picture GradientPicture(int width, int height) {
  image::Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p.rgba[(std::size_t(y) * width + x) * 4];
      px[0] = static_cast<std::uint8_t>(x * 255 / width);
      px[1] = static_cast<std::uint8_t>(y * 255 / height);
      px[2] = static_cast<std::uint8_t>((x + y) * 127 / (width + height));
      px[3] = 255;
    }
  }
  return p;
}

// Noise compresses badly: it tests size budgets.
inline image::Picture NoisePicture(int width, int height, unsigned seed = 7) {
  image::Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < p.rgba.size(); ++i) {
    p.rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(rng());
  }
  return p;
}

inline std::string Png(const image::Picture& p) { return image::EncodePng(p).value(); }
inline std::string Jpeg(const image::Picture& p, int q = 90) { return image::EncodeJpeg(p, q).value(); }
inline std::string WebP(const image::Picture& p, int q = 80) { return image::EncodeWebP(p, q).value(); }

// The smallest valid GIF: one transparent pixel.
inline std::string TinyGif() {
  static const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
      0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace lv::testing
