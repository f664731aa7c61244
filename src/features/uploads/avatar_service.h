// Avatars: an uploaded picture becomes a 512 × 512 lossy WebP of at most
// 100 KiB, cropped to the member's square (or the centred largest one),
// stored as "<uid>_<unix seconds>.webp" in the avatar directory. Staff
// uploads become the avatar at once (ProcessAvatar); members' uploads only
// produce the file, whose address then waits for review (ProcessImage).
//
// Pictures are decoded by their bytes whatever the upload claims, pictures
// declaring more than image::kMaxPixels are refused before any pixel memory
// is taken, and all image work runs on the low-priority picture workers (pages
// first; a caller beyond the few admitted is refused with ErrCpuBusy).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace lv::accounts {
class UserAccountStore;
}

namespace lv::uploads {

// The member's chosen square in source pixels; anything that does not fit
// inside the picture means the centred square.
struct Crop {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t size = 0;
};

inline constexpr char kAvatarDirectory[] = "storage/uploads/avatars";
inline constexpr char kAvatarURLPrefix[] = "/uploads/avatars/";
inline constexpr std::size_t kMaxAvatarUpload = 5 * 1024 * 1024;

class AvatarService {
 public:
  AvatarService(accounts::UserAccountStore& users, std::filesystem::path dir,
                const Clock& clock = SystemClock::Instance())
      : users_(users), dir_(std::move(dir)), clock_(clock) {}

  // The stored picture's address. Every failure carries the sentence the
  // member is shown; ErrCpuBusy when no CPU permit came free.
  [[nodiscard]] Result<std::string> ProcessImage(std::int64_t uid, std::string_view bytes,
                                                 const std::string& content_type,
                                                 const Crop& crop);
  // ProcessImage, then the member's other avatar files go and the new
  // address is stored on the member.
  [[nodiscard]] Result<std::string> ProcessAvatar(std::int64_t uid, std::string_view bytes,
                                                  const std::string& content_type,
                                                  const Crop& crop);
  // Removes the member's avatar files other than `keep` (a file name).
  void CleanOldAvatars(std::int64_t uid, const std::string& keep);
  // Removes the file an avatar address names: only its last path element
  // is used, inside the avatar directory. An empty address does nothing.
  [[nodiscard]] Result<void> DeleteAvatarFile(const std::string& url);

 private:
  [[nodiscard]] Result<std::string> Encode(std::string_view bytes, const std::string& content_type,
                                           const Crop& crop);

  accounts::UserAccountStore& users_;
  const std::filesystem::path dir_;
  const Clock& clock_;
};

}  // namespace lv::uploads
