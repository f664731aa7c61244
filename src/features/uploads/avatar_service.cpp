/*
 * Turns an uploaded picture into a stored avatar file and, for ProcessAvatar, makes it the
 * member's current one. ProcessImage checks type and size, hands Encode to the picture workers,
 * and writes the result under a name made of the uid and the clock's seconds. That name is the
 * link between the methods: CleanOldAvatars finds a member's files by its uid prefix, and
 * DeleteAvatarFile gets back from an address to the file by its last path element.
 */
#include "features/uploads/avatar_service.h"

#include <chrono>
#include <set>
#include <system_error>

#include "base/background_pool.h"
#include "base/cpu_gate.h"
#include "features/accounts/user_repo.h"
#include "features/uploads/stored_file.h"
#include "image/image.h"

namespace lv::uploads {
namespace {

namespace fs = std::filesystem;

constexpr int kMinSourceSide = 128;
constexpr int kMaxCropSide = 3840;
constexpr int kAvatarSide = 512;
constexpr std::size_t kAvatarBudget = 100 * 1024;
// When even the lowest searched quality is over budget, the avatar is
// still stored: a slightly larger file beats refusing the picture.
constexpr int kFallbackQuality = 1;

const std::set<std::string, std::less<>>& AcceptedTypes() {
  static const std::set<std::string, std::less<>> types = {"image/jpeg", "image/png",
                                                           "image/webp"};
  return types;
}

// The far edges may touch the border: in a picture 800 wide, x 300 with size 500 fits, as 300 +
// 500 = 800. A default Crop has size 0 and so does not fit, which is how a request without a crop
// gets the centred square.
bool CropFits(const Crop& c, int width, int height) {
  return c.size > 0 && c.x >= 0 && c.y >= 0 && c.x + c.size <= width && c.y + c.size <= height;
}

Result<image::Picture> DecodeUpload(std::string_view bytes, const std::string& content_type) {
  auto picture = content_type == "image/webp" ? image::DecodeWebP(bytes) : image::Decode(bytes);
  if (!picture) {
    // Passed on unwrapped, so that a caller can still recognise it with Is; other decoding errors
    // become plain text.
    if (picture.error().Is(image::ErrTooManyPixels)) return Fail(picture.error());
    return Fail("图片解码失败：" + picture.error().message());
  }
  return picture;
}

}  // namespace

Result<std::string> AvatarService::Encode(std::string_view bytes, const std::string& content_type,
                                          const Crop& crop) {
  auto picture = DecodeUpload(bytes, content_type);
  if (!picture) return Fail(picture.error());
  if (picture->width < kMinSourceSide || picture->height < kMinSourceSide) {
    return Fail("图片分辨率不能低于 128x128");
  }
  image::Picture square =
      CropFits(crop, picture->width, picture->height)
          ? image::SubImage(*picture, static_cast<int>(crop.x), static_cast<int>(crop.y),
                            static_cast<int>(crop.size))
          : image::CenterCrop(*picture);
  // Applies to the centred square as well: a 5000 x 4000 picture without a fitting crop gives a
  // side of 4000 and is refused, while a crop of 3000 from the same picture is accepted.
  if (square.width > kMaxCropSide) return Fail("裁切区域分辨率不能超过 3840x3840");
  auto scaled = image::Scale(square, kAvatarSide, kAvatarSide);
  if (!scaled) return Fail("图片编码失败：" + scaled.error().message());
  // Two levels of outcome: a failed Result means the encoder broke down, while an empty optional
  // inside a good Result means that nothing fitted the budget, and only the latter goes on to the
  // fallback quality.
  auto within = image::EncodeWebPWithin(*scaled, kAvatarBudget);
  if (!within) return Fail("图片编码失败：" + within.error().message());
  if (*within) return std::move(**within);
  auto smallest = image::EncodeWebP(*scaled, kFallbackQuality);
  if (!smallest) return Fail("图片编码失败：" + smallest.error().message());
  return std::move(*smallest);
}

Result<std::string> AvatarService::ProcessImage(std::int64_t uid, std::string_view bytes,
                                                const std::string& content_type,
                                                const Crop& crop) {
  if (!AcceptedTypes().contains(content_type)) return Fail("仅支持 JPEG、PNG、WebP 格式");
  if (bytes.size() > kMaxAvatarUpload) return Fail("文件大小不能超过 5MB");
  // The lambda borrows the caller's arguments, which stay alive because this thread waits for the
  // result. The outer result is empty when the workers did not take the job; the inner one is
  // Encode's own.
  auto encoded = BackgroundPool::Pictures().Run([&] { return Encode(bytes, content_type, crop); });
  if (!encoded) return Fail(ErrCpuBusy);
  if (!*encoded) return Fail(encoded->error());
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
  const std::string name = std::to_string(uid) + "_" + std::to_string(seconds) + ".webp";
  if (auto ok = StoreFile(dir_, name, **encoded); !ok) return Fail(ok.error());
  return kAvatarURLPrefix + name;
}

Result<std::string> AvatarService::ProcessAvatar(std::int64_t uid, std::string_view bytes,
                                                 const std::string& content_type,
                                                 const Crop& crop) {
  auto url = ProcessImage(uid, bytes, content_type, crop);
  if (!url) return url;
  CleanOldAvatars(uid, fs::path(*url).filename().string());
  auto user = users_.FindByID(uid);
  if (!user) return Fail("用户不存在");
  if (auto ok = users_.UpdateAvatar(uid, *url); !ok) return Fail("更新头像失败");
  return url;
}

void AvatarService::CleanOldAvatars(std::int64_t uid, const std::string& keep) {
  // The underscore ends the number, so uid 7 matches "7_100.webp" but not "71_100.webp".
  const std::string prefix = std::to_string(uid) + "_";
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || name == keep || !name.starts_with(prefix) ||
        !name.ends_with(".webp")) {
      continue;
    }
    fs::remove(entry.path(), ec);  // a file that cannot go stays; nothing depends on it
  }
}

Result<void> AvatarService::DeleteAvatarFile(const std::string& url) {
  if (url.empty()) return {};
  std::string_view path = url;
  if (auto query = path.find_first_of("?#"); query != std::string_view::npos) {
    path = path.substr(0, query);
  }
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
  // "/uploads/avatars/7_100.webp?v=2" loses its query above and becomes "7_100.webp" here.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return {};
  std::error_code ec;
  // remove returns false with ec clear when the file is already gone, which counts as success;
  // only a real error fails.
  if (!fs::remove(dir_ / std::string(name), ec) && ec) return Fail("删除头像文件失败");
  return {};
}

}  // namespace lv::uploads
