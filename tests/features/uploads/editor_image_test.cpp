// Picture uploads of the editor and the comment box through the real route
// table: conversion to WebP, the names stored, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "image/image.h"
#include "support/community.h"
#include "support/multipart.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace lv::uploads {
namespace {

namespace fs = std::filesystem;
using ::lv::testing::Multipart;
using ::lv::testing::Reply;

// Runs the community fixture inside a temporary directory, so that stored files can be read back
// and checked.
class EditorImageTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    // Uploads are stored below the working directory.
    previous_ = fs::current_path();
    // Done before the base set-up, so that whatever it starts already sees the temporary
    // directory.
    fs::current_path(work_.path());
    CommunityFixture::SetUp();
    writer_ = SignUp("writer@example.com", "user", 10);
  }
  // The working directory belongs to the whole process, so the old one is put back before work_ is
  // destroyed.
  void TearDown() override { fs::current_path(previous_); }

  // The part is declared as application/octet-stream in each upload, so acceptance has to rest on
  // the file name and the content, not on the declared type.
  Reply Upload(const std::string& path, const std::string& filename, const std::string& data,
               const Account& who) {
    std::string body =
        Multipart().File({"file", filename, "application/octet-stream", data}).Body();
    return Do("POST", path, body, {.sid = who.sid, .content_type = Multipart::ContentType()});
  }
  Reply PostImage(const std::string& filename, const std::string& data) {
    return Upload("/api/posts/upload-image", filename, data, writer_);
  }
  std::string StoredBytes(const std::string& url) {
    // The address starts with a slash; putting "storage" in front makes it relative, as an
    // absolute path would replace work_ instead of extending it. A missing file reads as an empty
    // string.
    std::ifstream in(work_.path() / ("storage" + url), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  ::lv::testing::TempDir work_;
  fs::path previous_;
  Account writer_;
};

TEST_F(EditorImageTest, PhotosBecomeWebPWhenSmallerAndTheEditorGetsItsAnswer) {
  const std::string photo = ::lv::testing::Jpeg(::lv::testing::GradientPicture(800, 600), 98);
  // The extension is matched without regard to case.
  Reply r = PostImage("IMG.JPG", photo);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["code"], 0);
  // The editor's answer maps the uploaded name, exactly as sent, to the stored address.
  const std::string url = r.body["data"]["succMap"]["IMG.JPG"];
  EXPECT_TRUE(url.starts_with("/uploads/posts/" + std::to_string(writer_.id) + "_")) << url;
  EXPECT_TRUE(url.ends_with(".webp")) << url;
  std::string stored = StoredBytes(url);
  EXPECT_LT(stored.size(), photo.size());
  EXPECT_EQ(image::Sniff(stored), image::Format::kWebp);
}

TEST_F(EditorImageTest, StoredFilesAreThePictureTheirNameSays) {
  const std::string gif = ::lv::testing::TinyGif();
  const std::string jpeg = ::lv::testing::Jpeg(::lv::testing::GradientPicture(64, 64));
  // The stored extension follows the content, not the uploaded name: the JPEG called photo.gif is
  // stored as .jpg, and archive.tar.GIF ends in a lower-case .gif.
  struct Case {
    const char* name;
    std::string filename;
    std::string data;
    const char* ext;  // of the stored name
    image::Format format;
  } cases[] = {
      {"gif kept as it is", "archive.tar.GIF", gif, ".gif", image::Format::kGif},
      {"a jpeg named .gif is named for what it is", "photo.gif", jpeg, ".jpg",
       image::Format::kJpeg},
      {"webp kept", "a.webp", ::lv::testing::WebP(::lv::testing::GradientPicture(64, 64)), ".webp",
       image::Format::kWebp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = PostImage(c.filename, c.data);
    ASSERT_EQ(r.status, 200) << r.text;
    const std::string url = r.body["data"]["succMap"][c.filename];
    EXPECT_TRUE(url.ends_with(c.ext)) << url;
    std::string stored = StoredBytes(url);
    EXPECT_EQ(image::Sniff(stored), c.format);
    if (c.format == image::Format::kGif) {
      EXPECT_EQ(stored, c.data);  // byte for byte
    }
  }
}

TEST_F(EditorImageTest, WhatIsNotAnAcceptedPictureIsRefused) {
  // A valid picture, so the first three refusals below can only come from the file name.
  // "dir.png/name" is refused because the extension is taken from the last path part, which has
  // none.
  const std::string png = ::lv::testing::Png(::lv::testing::GradientPicture(32, 32));
  struct Case {
    const char* filename;
    std::string data;
    int status;
    const char* message;
  } cases[] = {
      {"a.bmp", png, 400, "仅支持 jpg / jpeg / png / gif / webp 格式"},
      {"noext", png, 400, "仅支持 jpg / jpeg / png / gif / webp 格式"},
      {"dir.png/name", png, 400, "仅支持 jpg / jpeg / png / gif / webp 格式"},
      {"page.png", "<html><script>alert(1)</script></html>", 400,
       "图片格式无效，请上传有效的图片文件"},
      {"logo.png", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>", 400,
       "图片格式无效，请上传有效的图片文件"},
      {"cut.png", png.substr(0, png.size() / 2), 400, "图片格式无效，请上传有效的图片文件"},
      {"big.png", std::string(5 * 1024 * 1024 + 1, 'x'), 400, "图片大小不能超过 5MB"},
  };
  // cut.png keeps its header but loses half its data, so recognising the first bytes is not enough
  // to be accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    Reply r = PostImage(c.filename, c.data);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  Reply no_file = Do("POST", "/api/posts/upload-image", Multipart().Field("x", "1").Body(),
                     {.sid = writer_.sid, .content_type = Multipart::ContentType()});
  EXPECT_EQ(no_file.status, 400);
  EXPECT_EQ(no_file.body["message"], "请选择文件");
  // The directory may be missing or empty; what matters is that none of the refusals left a file.
  EXPECT_FALSE(fs::exists(work_.path() / "storage/uploads/posts") &&
               !fs::is_empty(work_.path() / "storage/uploads/posts"));
}

TEST_F(EditorImageTest, CommentPicturesNeedLevelThree) {
  const std::string png = ::lv::testing::Png(::lv::testing::GradientPicture(40, 40));
  Account novice = SignUp("novice@example.com");
  Account regular = SignUp("regular@example.com");
  // Today's check-in first (it adds experience), then the figures tested.
  for (const Account& a : {novice, regular}) {
    Do("GET", "/api/level/info", "", {.sid = a.sid, .csrf = false});
  }
  // One point apart, on either side of the Lv3 threshold: 1499 is refused, 1500 is let through.
  Exec("UPDATE users SET exp = 1499 WHERE id = $1", db::Args(novice.id));
  Exec("UPDATE users SET exp = 1500 WHERE id = $1", db::Args(regular.id));
  Reply refused = Upload("/api/comments/upload-image", "a.png", png, novice);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["message"], "需 Lv3 以上才能上传评论图片");
  // The same novice may upload a picture for a post, so the level rule does not apply to the
  // editor's route.
  EXPECT_EQ(Upload("/api/posts/upload-image", "a.png", png, novice).status, 200);

  Reply ok = Upload("/api/comments/upload-image", "a.png", png, regular);
  ASSERT_EQ(ok.status, 200) << ok.text;
  // This route answers with a single data.url instead of succMap, but its files lie among those of
  // the posts.
  EXPECT_TRUE(ok.body["data"]["url"].get<std::string>().starts_with("/uploads/posts/"));
  Reply bad = Upload("/api/comments/upload-image", "a.exe", png, regular);
  EXPECT_EQ(bad.body["message"], "仅支持 jpg/jpeg/png/gif/webp 格式");
  // The bytes open with the genuine PNG signature and go on as plain text, so the check must look
  // beyond the signature.
  Reply fake = Upload("/api/comments/upload-image", "a.png", "\x89PNG\r\n\x1a\n not really", regular);
  EXPECT_EQ(fake.body["message"], "图片格式无效");
}

}  // namespace
}  // namespace lv::uploads
