/*
 * Exercises image recognition and decoding end to end, on input bytes built in memory. Pictures
 * come from Gradient or FramedGif, pass through an encoder, and go back into Decode, whose size,
 * pixels or error is then checked. The refusal tests start from a small valid file and either
 * overwrite the size fields in its header or cut its tail off. The patching helpers depend on
 * fixed byte offsets in each format, so they work only on the simple layouts these encoders write.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "image/image.h"
#include "image/pictures.h"

namespace lv::image {
namespace {

using namespace std::string_literals;
using lv::testing::EncodeGif;
using lv::testing::GifSpec;
using lv::testing::Gradient;
using lv::testing::Pixel;

TEST(SniffTest, MagicBytesOnly) {
  struct Case {
    std::string bytes;
    Format want;
  };
  // The s suffix keeps embedded zero bytes: as a plain C string the RIFF header would end after
  // its fifth byte. The refused entries are near misses, such as a PNG signature one byte short,
  // or WEBP at offset 4 instead of 8.
  const Case cases[] = {
      {"\xFF\xD8\xFF\xE0rest"s, Format::kJpeg},
      {"\x89PNG\r\n\x1A\n"s, Format::kPng},
      {"GIF87a"s, Format::kGif},
      {"GIF89a\x01\x00"s, Format::kGif},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, Format::kWebp},
      {""s, Format::kUnknown},
      {"\xFF\xD8"s, Format::kUnknown},
      {"\x89PNG\r\n\x1A"s, Format::kUnknown},
      {"GIF88a"s, Format::kUnknown},
      {"RIFF\x10\x00\x00\x00WAVE"s, Format::kUnknown},
      {"RIFFWEBP"s, Format::kUnknown},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, Format::kUnknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sniff(c.bytes), c.want) << ::testing::PrintToString(c.bytes);
}

// What the bytes are decides, not what the caller was told.
TEST(DecodeTest, ContentDecidesTheDecoder) {
  std::string png = EncodePng(Gradient(3, 2)).value();
  Result<Picture> pic = Decode(png);
  ASSERT_TRUE(pic) << pic.error().message();
  EXPECT_EQ(pic->width, 3);
  // Calling one decoder directly on another format's bytes must report an unknown format, not a
  // codec failure.
  EXPECT_TRUE(Is(DecodeWebP(png).error(), ErrUnknownFormat));
  EXPECT_TRUE(Is(Decode("just text").error(), ErrUnknownFormat));
}

struct RoundTrip {
  const char* name;
  std::function<Result<std::string>(const Picture&)> encode;
  // False for JPEG, which stores no alpha; an opaque original then still compares equal in the
  // fourth channel.
  bool with_alpha;
  double max_mean_error;  // per channel, over all pixels
};

TEST(DecodeTest, RoundTripsThroughEachEncoder) {
  const RoundTrip cases[] = {
      {"png", [](const Picture& p) { return EncodePng(p); }, true, 0},
      {"jpeg", [](const Picture& p) { return EncodeJpeg(p, 92); }, false, 3},
      {"webp", [](const Picture& p) { return EncodeWebP(p, 90); }, true, 3},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither 37 nor 21 is a multiple of 8, so the block-based codecs must handle partly filled
    // blocks at the right and bottom edges.
    Picture original = Gradient(37, 21, c.with_alpha);
    Result<std::string> bytes = c.encode(original);
    ASSERT_TRUE(bytes) << bytes.error().message();
    Result<Picture> back = Decode(*bytes);
    ASSERT_TRUE(back) << back.error().message();
    ASSERT_EQ(back->width, 37);
    ASSERT_EQ(back->height, 21);
    // Must hold before the loop below, which indexes both buffers by the original's size.
    ASSERT_EQ(back->rgba.size(), original.rgba.size());
    double total = 0;
    for (std::size_t i = 0; i < original.rgba.size(); ++i) {
      total += std::abs(int{back->rgba[i]} - int{original.rgba[i]});
    }
    // The buffer has 37 × 21 × 4 = 3108 bytes, so a limit of 3 allows a summed difference of 9324,
    // while PNG's limit of 0 demands identical bytes.
    EXPECT_LE(total / original.rgba.size(), c.max_mean_error);
  }
}

// A 7×9 frame at (3, 1) on a 12×11 screen; index 3 is transparent.
GifSpec FramedGif(bool interlaced) {
  GifSpec spec{.screen_width = 12,
               .screen_height = 11,
               .left = 3,
               .top = 1,
               .width = 7,
               .height = 9,
               .interlaced = interlaced,
               .transparent = 3};
  spec.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // Row 0 reads 0 1 2 3 0 1 2 and row 1 reads 2 3 0 1 2 3 0. Interlaced, the second row in the
  // file is row 8, which equals row 0, so a decoder that ignored the passes would fail at row 1.
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) spec.indices.push_back((x + 2 * y) % 4);
  }
  return spec;
}

TEST(DecodeTest, GifFirstFrameOnTransparentScreen) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
    GifSpec spec = FramedGif(interlaced);
    std::string gif = EncodeGif(spec);
    ASSERT_FALSE(gif.empty());
    Result<Picture> pic = Decode(gif);
    ASSERT_TRUE(pic) << pic.error().message();
    ASSERT_EQ(pic->width, 12);
    ASSERT_EQ(pic->height, 11);
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 12; ++x) {
        const std::uint8_t* p = Pixel(*pic, x, y);
        int fx = x - spec.left, fy = y - spec.top;
        bool inside = fx >= 0 && fx < spec.width && fy >= 0 && fy < spec.height;
        // Pixels outside the frame count as transparent, so one check covers both kinds. Screen
        // (3, 2) is frame (0, 1) with index 2, blue; screen (4, 2) is frame (1, 1) with index 3,
        // transparent.
        int index = inside ? spec.indices[fy * spec.width + fx] : spec.transparent;
        if (index == spec.transparent) {
          // Only alpha is compared here; the colour stored under a transparent pixel is left open.
          ASSERT_EQ(p[3], 0) << x << "," << y;
          continue;
        }
        const GifColorType& c = spec.palette[index];
        ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{c.Red, c.Green, c.Blue, 255}))
            << x << "," << y;
      }
    }
  }
}

TEST(DecodeTest, GifFrameOutsideTheScreenIsRefused) {
  GifSpec spec = FramedGif(false);
  spec.screen_width = 8;  // the frame reaches x = 10
  Result<Picture> pic = Decode(EncodeGif(spec));
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().message(), "GIF 解码失败：图像帧超出画布");
}

// Overwrites four existing bytes, highest first, so s must reach at least to at + 4. 50000 is
// 0xC350 and becomes 00 00 C3 50.
void PutBigEndian32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// IHDR is the first chunk: length at 8, type at 12, width and height at 16
// and 20, its CRC (over type and data) at 29.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string png = EncodePng(Gradient(1, 1)).value();
  PutBigEndian32(png, 16, width);
  PutBigEndian32(png, 20, height);
  // The checksum covers 17 bytes, 4 of type and 13 of data, and must be computed after both sizes
  // are written. With a stale one the file could be refused for its checksum instead of its size.
  PutBigEndian32(png, 29, crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
  return png;
}

// The screen descriptor follows the six-byte signature: width, height as
// little-endian 16-bit values.
std::string GifDeclaring(int width, int height) {
  std::string gif = EncodeGif(GifSpec{.indices = {1}});
  // 50000 is 0xC350, stored as 50 C3. Only the screen grows; the frame inside stays 1×1.
  gif[6] = static_cast<char>(width & 0xFF), gif[7] = static_cast<char>(width >> 8);
  gif[8] = static_cast<char>(height & 0xFF), gif[9] = static_cast<char>(height >> 8);
  return gif;
}

// SOF0: FF C0, length, precision, then height and width (big-endian).
std::string JpegDeclaring(int width, int height) {
  std::string jpeg = EncodeJpeg(Gradient(8, 8), 80).value();
  std::size_t sof = jpeg.find("\xFF\xC0"s);
  // An empty string tells the caller that the header was not found; the test asserts against it
  // before decoding.
  if (sof == std::string::npos) return {};
  jpeg[sof + 5] = static_cast<char>(height >> 8), jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8), jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

// An opaque lossy WebP is RIFF + one "VP8 " chunk; its key frame header
// holds 14-bit width and height (little-endian) at 26 and 28.
std::string WebPDeclaring(int width, int height) {
  std::string webp = EncodeWebP(Gradient(8, 8), 50).value();
  if (webp.substr(12, 4) != "VP8 ") return {};
  // The size must stay below 16384, because the two top bits of each field are not part of it.
  // 16000 is 0x3E80, stored as 80 3E.
  webp[26] = static_cast<char>(width & 0xFF), webp[27] = static_cast<char>(width >> 8);
  webp[28] = static_cast<char>(height & 0xFF), webp[29] = static_cast<char>(height >> 8);
  return webp;
}

// Tiny files whose headers claim a huge picture are refused from the
// header, before the pixel buffer exists.
TEST(DecodeTest, PixelFloodsAreRefusedFromTheHeader) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // 50000 × 50000 is 2.5 billion pixels, more than a signed 32-bit int holds, so the product needs
  // a wider type. WebP uses 16000 because its fields have 14 bits. The last case is 40,008,000
  // pixels, one row above 40 million.
  const Case cases[] = {
      {"png", PngDeclaring(50000, 50000)},         {"gif", GifDeclaring(50000, 50000)},
      {"jpeg", JpegDeclaring(50000, 50000)},       {"webp", WebPDeclaring(16000, 16000)},
      {"png just over", PngDeclaring(8000, 5001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    Result<Picture> pic = Decode(c.bytes);
    ASSERT_FALSE(pic);
    // The specific error matters: these files hold far too little data for their claimed size, so
    // a decoder that got past the header could fail too, but for another reason.
    EXPECT_TRUE(Is(pic.error(), ErrTooManyPixels)) << pic.error().message();
  }
}

TEST(DecodeTest, ZeroSizedScreenIsRefused) {
  Result<Picture> pic = Decode(GifDeclaring(0, 5));
  ASSERT_FALSE(pic);
  // The 1×1 frame also lies outside a 0×5 screen, so the exact message shows that the zero size is
  // reported first.
  EXPECT_EQ(pic.error().message(), "GIF 解码失败：图片尺寸为零");
}

TEST(DecodeTest, TruncatedFilesFailWithTheCodecsReason) {
  GifSpec gif{.width = 32, .height = 32};
  gif.palette.resize(16);
  for (int i = 0; i < 16; ++i) gif.palette[i] = {static_cast<GifByteType>(i * 16), 0, 0};
  // Each row starts one index further on than the last: 32 × 7 is a multiple of 16, so row 1
  // begins at 1.
  for (int i = 0; i < 32 * 32; ++i) gif.indices.push_back((i * 7 + i / 32) % 16);
  gif.screen_width = gif.screen_height = 32;
  struct Case {
    const char* prefix;
    std::string bytes;
  };
  const Case cases[] = {
      {"PNG 解码失败：", EncodePng(Gradient(32, 32, true)).value()},
      {"JPEG 解码失败：", EncodeJpeg(Gradient(32, 32), 90).value()},
      {"GIF 解码失败：", EncodeGif(gif)},
      {"WebP 解码失败：", EncodeWebP(Gradient(32, 32, true), 90).value()},
  };
  for (const Case& c : cases) {
    // The whole file must decode first, so that the failures below can only come from the cut.
    ASSERT_TRUE(Decode(c.bytes)) << c.prefix;
    for (std::size_t cut : {c.bytes.size() / 4, c.bytes.size() / 2, c.bytes.size() * 3 / 4}) {
      SCOPED_TRACE(std::string(c.prefix) + std::to_string(cut) + " of " +
                   std::to_string(c.bytes.size()));
      Result<Picture> pic = Decode(std::string_view(c.bytes).substr(0, cut));
      ASSERT_FALSE(pic);
      // Only the prefix is compared, as the rest is the codec's own wording. It also shows that
      // the cut file was still recognised as its format.
      EXPECT_TRUE(pic.error().message().starts_with(c.prefix)) << pic.error().message();
    }
  }
}

}  // namespace
}  // namespace lv::image
