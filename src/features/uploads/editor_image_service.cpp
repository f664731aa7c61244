/*
 * Checks, converts and stores a picture from the editor or the comment box, and returns its
 * address. Store takes the asked format from the file name's extension and refuses on extension or
 * size before any image work; Convert then runs on the picture workers and decides both the bytes
 * and the extension to keep. The final name is built only after that, since a ".png" upload may
 * come back as ".webp".
 */
#include "features/uploads/editor_image_service.h"

#include <chrono>
#include <optional>

#include "base/background_pool.h"
#include "base/cpu_gate.h"
#include "features/uploads/stored_file.h"
#include "image/image.h"

namespace lv::uploads {

const Error ErrImageExtension("不支持的图片格式");
const Error ErrImageTooLarge("图片大小不能超过 5MB");
const Error ErrImageInvalid("图片格式无效");
const Error ErrImageStorage("存储初始化失败");
const Error ErrImageSave("保存图片失败");

namespace {

constexpr int kJpegQuality = 92;

// The format an accepted extension names.
std::optional<image::Format> FormatOfExtension(std::string_view ext) {
  if (ext == ".jpg" || ext == ".jpeg") return image::Format::kJpeg;
  if (ext == ".png") return image::Format::kPng;
  if (ext == ".gif") return image::Format::kGif;
  if (ext == ".webp") return image::Format::kWebp;
  return std::nullopt;
}

std::string ExtensionOfFormat(image::Format format) {
  switch (format) {
    case image::Format::kJpeg: return ".jpg";
    case image::Format::kPng: return ".png";
    case image::Format::kGif: return ".gif";
    case image::Format::kWebp: return ".webp";
    case image::Format::kUnknown: break;
  }
  return "";
}

// The bytes to store and their extension.
struct Stored {
  std::string bytes;
  std::string ext;
};

// JPEG and PNG: WebP when strictly smaller, else re-encoded as asked; GIF
// and WebP: the original, named by what it really is.
Result<Stored> Convert(const std::string& ext, image::Format asked, std::string_view bytes) {
  const image::Format real = image::Sniff(bytes);
  // Sniffing only recognises the format; the decode below must succeed as well, even for files
  // that are then kept unchanged.
  if (real == image::Format::kUnknown) return Fail(ErrImageInvalid);
  auto picture = image::Decode(bytes);
  if (!picture) {
    if (picture.error().Is(image::ErrTooManyPixels)) return Fail(picture.error());
    return Fail(ErrImageInvalid);
  }
  if (asked == image::Format::kJpeg || asked == image::Format::kPng) {
    // The upload's own size is the budget. A failed or too large WebP is not an error here, it
    // only leads to the re-encoding below.
    auto webp = image::EncodeWebPWithin(*picture, bytes.size());
    if (webp && *webp && (*webp)->size() < bytes.size()) return Stored{std::move(**webp), ".webp"};
    // Goes by the asked format, not the sniffed one, so PNG bytes sent as "a.jpeg" become a real
    // JPEG and may keep ".jpeg".
    auto again = asked == image::Format::kJpeg ? image::EncodeJpeg(*picture, kJpegQuality)
                                               : image::EncodePng(*picture);
    if (again && !again->empty()) return Stored{std::move(*again), ext};
  }
  // Reached for GIF and WebP names, and for JPEG or PNG names when re-encoding gave nothing. PNG
  // bytes sent as "a.gif" are stored as ".png".
  return Stored{std::string(bytes), real == asked ? ext : ExtensionOfFormat(real)};
}

}  // namespace

std::string ExtensionOf(std::string_view filename) {
  // With no slash, npos + 1 wraps to 0 and the whole name is searched. "dir.x/Photo.PNG" gives
  // ".png", and "dir.x/photo" gives "", because the dot in the directory does not count.
  std::string_view last = filename.substr(filename.rfind('/') + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(last.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

Result<std::string> EditorImageService::Store(std::int64_t uid, const std::string& filename,
                                              std::string_view bytes) {
  const std::string ext = ExtensionOf(filename);
  const auto asked = FormatOfExtension(ext);
  if (!asked) return Fail(ErrImageExtension);
  if (bytes.size() > kMaxEditorImage) return Fail(ErrImageTooLarge);
  auto converted = BackgroundPool::Pictures().Run([&] { return Convert(ext, *asked, bytes); });
  if (!converted) return Fail(ErrCpuBusy);
  if (!*converted) return Fail(converted->error());
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          clock_.Now().time_since_epoch())
                          .count();
  const std::string name = std::to_string(uid) + "_" + std::to_string(millis) + (*converted)->ext;
  if (auto ok = StoreFile(dir_, name, (*converted)->bytes); !ok) {
    // Narrows the writer's three errors to the two that the upload answers know.
    return Fail(ok.error().Is(ErrCreateDirectory) ? ErrImageStorage : ErrImageSave);
  }
  return kPostImageURLPrefix + name;
}

}  // namespace lv::uploads
