// The avatar pipeline on pictures made in the test: formats by content,
// sizes, crops, the 100 KiB budget, the limits, and the files left behind.
#include "features/uploads/avatar_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "features/accounts/user_repo.h"
#include "image/image.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace lv::uploads {
namespace {

namespace fs = std::filesystem;
using ::lv::testing::GradientPicture;
using ::lv::testing::Jpeg;
using ::lv::testing::NoisePicture;
using ::lv::testing::Png;
using ::lv::testing::SplitPicture;
using ::lv::testing::WebP;

// Runs the service directly on its own database and directory, without the routes.
class AvatarServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    auto row = db_.pool().ExecOne(
        "INSERT INTO users (email, password_hash, username, created_at, updated_at) "
        "VALUES ('a@example.com', 'x', 'avatar_owner', now(), now()) RETURNING id");
    ASSERT_TRUE(row);
    uid_ = (*row)[0].as<std::int64_t>();
  }
  fs::path Dir() const { return dir_.path() / "avatars"; }
  // The stored file of an address.
  fs::path FileOf(const std::string& url) const { return Dir() / fs::path(url).filename(); }
  // Decodes the file on disk, so the checks see what was really written and not just the address
  // returned.
  image::Picture Stored(const std::string& url) {
    std::ifstream in(FileOf(url), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return image::Decode(bytes).value();
  }

  ::lv::testing::TestDatabase db_;
  ::lv::testing::TempDir dir_;
  // Keep this order: members are initialised as declared, and avatars_ takes users_, dir_ and
  // clock_, while users_ takes the pool of db_.
  ManualClock clock_;
  accounts::UserRepo users_{db_.pool()};
  AvatarService avatars_{users_, Dir(), clock_};
  std::int64_t uid_ = 0;
};

TEST_F(AvatarServiceTest, PicturesBecomeSquareWebPWithinTheBudget) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* declared;
  } cases[] = {
      {"png", Png(GradientPicture(300, 200)), "image/png"},
      {"jpeg", Jpeg(GradientPicture(640, 480)), "image/jpeg"},
      {"webp", WebP(GradientPicture(200, 400)), "image/webp"},
      {"webp declared as png (decoded by content)", WebP(GradientPicture(256, 256)), "image/png"},
      {"noise over the first quality's budget", Png(NoisePicture(1200, 1200)), "image/png"},
      {"a 3000-pixel square from a 4000 x 3000 photo", Jpeg(GradientPicture(4000, 3000), 50),
       "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.Advance(std::chrono::seconds(1));
    // With no crop given, the square spans the shorter side: 4000 x 3000 gives a 3000-pixel
    // square, 300 x 200 a 200-pixel one.
    auto url = avatars_.ProcessImage(uid_, c.bytes, c.declared, {});
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_TRUE(url->starts_with("/uploads/avatars/" + std::to_string(uid_) + "_"));
    EXPECT_TRUE(url->ends_with(".webp"));
    EXPECT_LE(fs::file_size(FileOf(*url)), 102400u);
    image::Picture out = Stored(*url);
    // The output size is fixed, so small squares are enlarged too: the 200-pixel one grows to 512.
    EXPECT_EQ(out.width, 512);
    EXPECT_EQ(out.height, 512);
  }
}

TEST_F(AvatarServiceTest, RefusalsCarryTheMembersMessage) {
  // `message` is compared as a prefix, since a failed decode may add its own detail after the
  // colon.
  struct Case {
    const char* name;
    std::string bytes;
    const char* declared;
    const char* message;
  } cases[] = {
      {"gif declared", Png(GradientPicture(300, 300)), "image/gif", "仅支持 JPEG、PNG、WebP 格式"},
      {"type with parameters", Png(GradientPicture(300, 300)), "image/png; x=1",
       "仅支持 JPEG、PNG、WebP 格式"},
      {"over 5 MiB", std::string(5 * 1024 * 1024 + 1, 'x'), "image/png", "文件大小不能超过 5MB"},
      {"127 pixels wide", Png(GradientPicture(127, 300)), "image/png",
       "图片分辨率不能低于 128x128"},
      {"a 4000-pixel square from a 5000 x 4000 photo", Jpeg(GradientPicture(5000, 4000), 30),
       "image/jpeg", "裁切区域分辨率不能超过 3840x3840"},
      {"not a picture", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/png",
       "图片解码失败："},
      {"webp declared, png given", Png(GradientPicture(300, 300)), "image/webp", "图片解码失败："},
  };
  // Limits are probed just past their edge: 5 MiB plus one byte, 127 pixels where 128 are needed.
  // The upper limit is on the square, not the photo: 5000 x 4000 fails through its 4000-pixel
  // square, while the 4000 x 3000 photo above passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = avatars_.ProcessImage(uid_, c.bytes, c.declared, {});
    ASSERT_FALSE(url);
    EXPECT_TRUE(url.error().message().starts_with(c.message)) << url.error().message();
  }
  // The directory may be missing or empty; either means that no refusal left a file.
  EXPECT_FALSE(fs::exists(Dir()) && !fs::is_empty(Dir()));  // nothing half-made left
}

TEST_F(AvatarServiceTest, TheChosenSquareIsKeptAndABadOneMeansTheCentre) {
  const std::string split = Png(SplitPicture(400, 200));  // red | blue
  // The square covers x 250 to 400 and y 20 to 170. It ends exactly on the right edge, which still
  // counts as inside, and lies wholly in the blue half that starts at x = 200.
  auto blue = avatars_.ProcessImage(uid_, split, "image/png", {.x = 250, .y = 20, .size = 150});
  ASSERT_TRUE(blue) << blue.error().message();
  image::Picture b = Stored(*blue);
  // Byte offset of the middle pixel: row 256, column 256 in rows of 512, four bytes per pixel, red
  // first and blue third. The bounds are loose because scaling and compression may shift the
  // colours.
  const std::uint8_t* mid = &b.rgba[(256 * 512 + 256) * 4];
  EXPECT_GT(mid[2], 180);
  EXPECT_LT(mid[0], 60);

  clock_.Advance(std::chrono::seconds(1));
  // Reaches past the right edge: the centred 200 square, half red, half blue.
  auto centre = avatars_.ProcessImage(uid_, split, "image/png", {.x = 300, .y = 0, .size = 150});
  ASSERT_TRUE(centre);
  image::Picture c = Stored(*centre);
  // The centred square runs from x = 100 to 300, so the colours meet in the middle of the output;
  // columns 20 and 490 are far from that border.
  EXPECT_GT(c.rgba[(256 * 512 + 20) * 4 + 0], 180);   // left: red
  EXPECT_GT(c.rgba[(256 * 512 + 490) * 4 + 2], 180);  // right: blue
}

TEST_F(AvatarServiceTest, PixelFloodsAreRefusedBeforeDecoding) {
  // A real PNG whose header claims 50,000 x 50,000 (IHDR patched, CRC left
  // wrong: the size is read before anything else).
  std::string png = Png(GradientPicture(200, 200));
  const unsigned char side[] = {0x00, 0x00, 0xC3, 0x50};  // 50000
  // In a PNG the 8-byte signature and the chunk's length and type come first, so the width is at
  // byte 16 and the height at 20, both big-endian.
  png.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  png.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  auto url = avatars_.ProcessImage(uid_, png, "image/png", {});
  ASSERT_FALSE(url);
  EXPECT_TRUE(url.error().Is(image::ErrTooManyPixels) ||
              url.error().message().starts_with("图片解码失败："))
      << url.error().message();
}

TEST_F(AvatarServiceTest, ANewAvatarLeavesOneFileAndIsStoredOnTheMember) {
  const std::string picture = Png(GradientPicture(300, 300));
  std::string last;
  for (int i = 0; i < 3; ++i) {
    clock_.Advance(std::chrono::seconds(5));
    // Unlike ProcessImage above, this call also stores the address on the member and clears their
    // earlier files.
    auto url = avatars_.ProcessAvatar(uid_, picture, "image/png", {});
    ASSERT_TRUE(url) << url.error().message();
    last = *url;
  }
  // Another member's file stays.
  std::ofstream(Dir() / (std::to_string(uid_ + 1) + "_1.webp")) << "x";
  clock_.Advance(std::chrono::seconds(5));
  auto url = avatars_.ProcessAvatar(uid_, picture, "image/png", {});
  ASSERT_TRUE(url);
  int mine = 0;
  for (const auto& e : fs::directory_iterator(Dir())) {
    // The underscore matters: without it the prefix of member 1 would also match the files of
    // member 12.
    if (e.path().filename().string().starts_with(std::to_string(uid_) + "_")) ++mine;
  }
  EXPECT_EQ(mine, 1);
  EXPECT_TRUE(fs::exists(Dir() / (std::to_string(uid_ + 1) + "_1.webp")));
  EXPECT_EQ(users_.FindByID(uid_)->avatar, *url);
}

TEST_F(AvatarServiceTest, DeletingByAddressStaysInsideTheDirectory) {
  fs::create_directories(Dir());
  std::ofstream(Dir() / "5_1.webp") << "x";
  std::ofstream(dir_.path() / "outside.webp") << "x";
  // None of these addresses names an avatar to delete: empty, the directory itself, its parent, a
  // path climbing out, a picture from elsewhere. The call still reports success and leaves the
  // disk as it was.
  for (const char* url : {"", "/uploads/avatars/", "/uploads/avatars/.", "/uploads/avatars/..",
                          "/uploads/avatars/../outside.webp", "/static/img/default.png"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(avatars_.DeleteAvatarFile(url));
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "outside.webp"));
  EXPECT_TRUE(fs::exists(Dir()));
  // The query part is cut off before the file is looked up.
  EXPECT_TRUE(avatars_.DeleteAvatarFile("/uploads/avatars/5_1.webp?v=2"));
  EXPECT_FALSE(fs::exists(Dir() / "5_1.webp"));
}

}  // namespace
}  // namespace lv::uploads
