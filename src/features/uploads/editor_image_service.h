// Pictures of posts and comments, uploaded from the editor and the comment
// box. JPEG and PNG become WebP when that is smaller; otherwise they are
// re-encoded in their own format, which drops whatever else the file
// carried. GIF and WebP are kept byte for byte. Stored as
// "<uid>_<unix milliseconds><ext>" under the post image directory.
//
// What is stored is always the picture its extension names: the bytes are
// sniffed and decoded, a file that is not a picture is refused whatever its
// name, and a kept original is named by its real format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace lv::uploads {

inline constexpr char kPostImageDirectory[] = "storage/uploads/posts";
inline constexpr char kPostImageURLPrefix[] = "/uploads/posts/";
inline constexpr std::size_t kMaxEditorImage = 5 * 1024 * 1024;

// The refusals, whose texts differ between the editor and the comment box.
extern const Error ErrImageExtension;  // extension not accepted
extern const Error ErrImageTooLarge;   // "图片大小不能超过 5MB"
extern const Error ErrImageInvalid;    // not a picture
extern const Error ErrImageStorage;    // "存储初始化失败"
extern const Error ErrImageSave;       // "保存图片失败"

class EditorImageService {
 public:
  explicit EditorImageService(std::filesystem::path dir,
                              const Clock& clock = SystemClock::Instance())
      : dir_(std::move(dir)), clock_(clock) {}

  // The stored picture's address. Fails with one of the errors above,
  // image::ErrTooManyPixels, or ErrCpuBusy.
  [[nodiscard]] Result<std::string> Store(std::int64_t uid, const std::string& filename,
                                          std::string_view bytes);

 private:
  const std::filesystem::path dir_;
  const Clock& clock_;
};

// The lower-cased extension of the last "/"-separated segment of a client's
// file name, from its last "." ("" without one).
std::string ExtensionOf(std::string_view filename);

}  // namespace lv::uploads
