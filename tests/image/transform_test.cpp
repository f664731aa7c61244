#include <gtest/gtest.h>

#include "image/image.h"
#include "image/pictures.h"

namespace lv::image {
namespace {

using lv::testing::Flat;
using lv::testing::Pixel;

// Each pixel names its own coordinates: red = x, green = y.
Picture Coordinates(int width, int height) {
  Picture pic{.width = width, .height = height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pic.rgba.insert(pic.rgba.end(),
                      {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 200});
    }
  }
  return pic;
}

// `square` must be the side×side copy taken at (x, y) of a Coordinates picture.
void ExpectSquareFrom(const Picture& square, int x, int y, int side) {
  ASSERT_EQ(square.width, side);
  ASSERT_EQ(square.height, side);
  ASSERT_EQ(square.rgba.size(), static_cast<std::size_t>(side) * side * 4);
  for (int row = 0; row < side; ++row) {
    for (int col = 0; col < side; ++col) {
      const std::uint8_t* p = Pixel(square, col, row);
      ASSERT_EQ(p[0], x + col);
      ASSERT_EQ(p[1], y + row);
      ASSERT_EQ(p[2], 7);
      ASSERT_EQ(p[3], 200);
    }
  }
}

TEST(CropTest, CenterCropTakesTheLargestCentredSquare) {
  struct Case {
    int width, height, x, y, side;
  };
  const Case cases[] = {
      {10, 4, 3, 0, 4}, {4, 10, 0, 3, 4}, {5, 5, 0, 0, 5},
      {7, 4, 1, 0, 4},  {4, 7, 0, 1, 4},  {1, 9, 0, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    ExpectSquareFrom(CenterCrop(Coordinates(c.width, c.height)), c.x, c.y, c.side);
  }
}

TEST(CropTest, SubImageCopiesAndStaysInside) {
  const Picture src = Coordinates(9, 6);
  struct Case {
    int x, y, size;  // asked
    int want_x, want_y, want_side;
  };
  const Case cases[] = {
      {2, 1, 4, 2, 1, 4},    // inside
      {5, 2, 4, 5, 2, 4},    // touching the right and bottom edges
      {-3, -1, 3, 0, 0, 3},  // moved in from the top left
      {8, 5, 3, 6, 3, 3},    // moved in from the bottom right
      {1, 1, 50, 1, 0, 6},   // shrunk to the shorter side
      {INT32_MAX, INT32_MIN, INT32_MAX, 3, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " size " << c.size);
    ExpectSquareFrom(SubImage(src, c.x, c.y, c.size), c.want_x, c.want_y, c.want_side);
  }
  EXPECT_TRUE(SubImage(src, 0, 0, 0).rgba.empty());
  EXPECT_TRUE(SubImage(src, 0, 0, -4).rgba.empty());
}

// Pictures are plain structs; one whose buffer is shorter than its size
// claims must not be read past its end by anything.
TEST(CropTest, InconsistentPicturesAreRefused) {
  Picture broken = Flat(10, 10, 1, 2, 3, 4);
  broken.rgba.resize(10 * 9 * 4);
  EXPECT_TRUE(CenterCrop(broken).rgba.empty());
  EXPECT_TRUE(SubImage(broken, 0, 0, 5).rgba.empty());
  EXPECT_FALSE(Scale(broken, 4, 4));
  EXPECT_FALSE(EncodeWebP(broken, 50));
  EXPECT_FALSE(EncodeJpeg(broken, 50));
  EXPECT_FALSE(EncodePng(broken));
}

TEST(ScaleTest, FlatColourStaysExactlyFlat) {
  struct Case {
    int width, height;
    std::uint8_t alpha;
  };
  // Shrinking and enlarging; half alpha goes through stb's weighting and back.
  for (const Case& c : {Case{1000, 700, 255}, Case{100, 70, 128}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    Result<Picture> out = Scale(Flat(c.width, c.height, 200, 100, 50, c.alpha), 512, 512);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(out->width, 512);
    ASSERT_EQ(out->height, 512);
    ASSERT_EQ(out->rgba.size(), 512u * 512 * 4);
    for (std::size_t i = 0; i < out->rgba.size(); i += 4) {
      ASSERT_EQ(
          (std::vector<int>{out->rgba[i], out->rgba[i + 1], out->rgba[i + 2], out->rgba[i + 3]}),
          (std::vector<int>{200, 100, 50, c.alpha}))
          << "pixel " << i / 4;
    }
  }
}

// Catmull-Rom rings at a hard edge; the overshoot must clamp to 0 and 255,
// not wrap around, so every row stays non-decreasing from black to white.
TEST(ScaleTest, OvershootAtHardEdgesClamps) {
  Picture edge = Flat(100, 10, 0, 0, 0, 255);
  for (int y = 0; y < 10; ++y) {
    for (int x = 50; x < 100; ++x) std::fill_n(edge.rgba.begin() + (y * 100 + x) * 4, 3, 255);
  }
  for (int width : {37, 170}) {
    Result<Picture> out = Scale(edge, width, 10);
    ASSERT_TRUE(out);
    for (int y = 0; y < 10; ++y) {
      for (int x = 1; x < width; ++x) {
        ASSERT_LE(Pixel(*out, x - 1, y)[0], Pixel(*out, x, y)[0]) << width << ": " << x;
      }
      ASSERT_EQ(Pixel(*out, 0, y)[0], 0);
      ASSERT_EQ(Pixel(*out, width - 1, y)[0], 255);
    }
  }
}

// Opaque red beside fully transparent green: the hidden green must not
// tint the visible edge.
TEST(ScaleTest, TransparentColourDoesNotBleed) {
  Picture pic = Flat(64, 64, 255, 0, 0, 255);
  for (int y = 0; y < 64; ++y) {
    for (int x = 32; x < 64; ++x) {
      std::uint8_t* p = pic.rgba.data() + (y * 64 + x) * 4;
      p[0] = 0, p[1] = 255, p[3] = 0;
    }
  }
  Result<Picture> out = Scale(pic, 23, 23);
  ASSERT_TRUE(out);
  int partly_visible = 0;
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 23; ++x) {
      const std::uint8_t* p = Pixel(*out, x, y);
      if (p[3] == 0) continue;
      partly_visible += p[3] < 255;
      ASSERT_GE(p[0], 250) << x << "," << y;
      ASSERT_LE(p[1], 2) << x << "," << y;
    }
  }
  EXPECT_GT(partly_visible, 0);  // the edge was really resampled
}

TEST(ScaleTest, RefusesSizesItCannotServe) {
  const Picture pic = Flat(4, 4, 1, 1, 1, 255);
  EXPECT_FALSE(Scale(pic, 0, 4));
  EXPECT_FALSE(Scale(pic, 4, -1));
  EXPECT_FALSE(Scale(pic, 10000, 10000));  // beyond kMaxPixels
  EXPECT_FALSE(Scale(Picture{}, 4, 4));
  // A strip turned across would need gigabytes of filter memory.
  Result<Picture> strip = Scale(Flat(1, 40000, 9, 9, 9, 255), 40000, 1);
  ASSERT_FALSE(strip);
  EXPECT_EQ(strip.error().message(), "缩放失败：缩放比例过大");
}

}  // namespace
}  // namespace lv::image
