/*
 * Checks the encoders by their output: its size, its format and whether it decodes again. Noise
 * supplies a picture that compresses badly, so that quality visibly changes the file size and a
 * byte budget has something to decide. Small gradients are enough for the format checks.
 */
#include <gtest/gtest.h>

#include <random>

#include "image/image.h"
#include "image/pictures.h"

namespace lv::image {
namespace {

Picture Noise(int width, int height) {
  // The fixed seed gives the same pixels on each run, so the size comparisons below are
  // repeatable.
  std::mt19937 random(42);
  Picture pic{.width = width, .height = height};
  pic.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pic.rgba.size(); ++i) {
    pic.rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  }
  return pic;
}

TEST(EncodeWebPWithinTest, HighestQualityThatFits) {
  const Picture noise = Noise(512, 512);
  std::string at_80 = EncodeWebP(noise, 80).value();

  // The budget is exactly the size at quality 80, so a file that just fits must be accepted.
  Result<std::optional<std::string>> roomy = EncodeWebPWithin(noise, at_80.size());
  ASSERT_TRUE(roomy && *roomy);
  EXPECT_EQ(**roomy, at_80);

  const std::size_t budget = at_80.size() / 2;
  Result<std::optional<std::string>> tight = EncodeWebPWithin(noise, budget);
  ASSERT_TRUE(tight && *tight);
  EXPECT_LE((*tight)->size(), budget);
  EXPECT_GT((*tight)->size(), budget / 2);  // not simply the lowest quality
  Result<Picture> back = Decode(**tight);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 512);

  // Ten bytes cannot hold even the RIFF header. Not fitting is a successful result holding
  // nullopt, not an error.
  Result<std::optional<std::string>> hopeless = EncodeWebPWithin(noise, 10);
  ASSERT_TRUE(hopeless);
  EXPECT_EQ(*hopeless, std::nullopt);
}

TEST(EncodeTest, EncodersWriteTheirFormat) {
  const Picture pic = lv::testing::Gradient(16, 9);
  EXPECT_EQ(Sniff(EncodeWebP(pic, 50).value()), Format::kWebp);
  EXPECT_EQ(Sniff(EncodeJpeg(pic, 50).value()), Format::kJpeg);
  EXPECT_EQ(Sniff(EncodePng(pic).value()), Format::kPng);
  // Lossy: no VP8L (lossless) chunk.
  EXPECT_EQ(EncodeWebP(pic, 100).value().find("VP8L"), std::string::npos);
  // WebP sides end at 16383, so 16384 is one too many.
  Result<std::string> too_wide = EncodeWebP(lv::testing::Flat(16384, 1, 0, 0, 0, 255), 50);
  EXPECT_FALSE(too_wide);
}

}  // namespace
}  // namespace lv::image
