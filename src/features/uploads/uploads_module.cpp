/*
 * Builds the upload services on their directories and registers the two picture routes behind the
 * member guards. Both routes get the same body limit and waiting gate.
 */
#include "features/uploads/uploads_module.h"

#include "base/background_pool.h"
#include "http/admission.h"
#include "middleware/route_guards.h"

namespace lv::uploads {

http::BodyLimit PictureUploadBody() {
  constexpr int kMaxWaiting = 64;
  // Static, so that calls from different routes share one count, and the pointer handed out below
  // stays valid.
  static http::Admission gate(BackgroundPool::Pictures().max_admitted(), kMaxWaiting);
  return {kUploadBodyLimit, &gate};
}

// Members are built in the order the class declares them, so images_ exists before controller_
// takes its reference.
UploadsModule::UploadsModule(const features::Core& core, accounts::AccountsModule& accounts)
    : core_(core),
      avatars_(accounts.users(), kAvatarDirectory, core.clock),
      images_(kPostImageDirectory, core.clock),
      controller_(images_) {}

void UploadsModule::Routes(http::Router& router) {
  using http::Bind;
  const http::BodyLimit limit = PictureUploadBody();
  core_.guards.MemberAPI(router, "/api/posts")
      .POST("/upload-image", limit, {Bind(controller_, &UploadController::UploadPostImage)});
  core_.guards.MemberAPI(router, "/api/comments")
      .POST("/upload-image", limit, {Bind(controller_, &UploadController::UploadCommentImage)});
}

}  // namespace lv::uploads
