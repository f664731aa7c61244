// The uploads feature: avatars and the pictures of posts and comments.
#pragma once

#include "features/accounts/accounts_module.h"
#include "features/core.h"
#include "features/uploads/avatar_service.h"
#include "features/uploads/editor_image_service.h"
#include "features/uploads/upload_controller.h"
#include "http/router.h"

namespace lv::uploads {

class UploadsModule {
 public:
  UploadsModule(const features::Core& core, accounts::AccountsModule& accounts);
  void Routes(http::Router& router);

  // For the settings (avatar uploads) and the profile review (clean-up).
  AvatarService& avatars() { return avatars_; }

 private:
  const features::Core& core_;
  AvatarService avatars_;
  EditorImageService images_;
  UploadController controller_;
};

// A picture and the multipart framing around it.
inline constexpr std::size_t kUploadBodyLimit = 8 * 1024 * 1024;

// What every route that receives a picture declares: the upload limit, and
// one gate shared by all of them that lets in as many requests as the
// picture workers take; the rest wait unread, so uploads never crowd out
// page requests.
http::BodyLimit PictureUploadBody();

}  // namespace lv::uploads
