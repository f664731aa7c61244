// The picture uploads of the post editor and the comment box.
#pragma once

#include "http/context.h"

namespace lv::uploads {

class EditorImageService;

class UploadController {
 public:
  explicit UploadController(EditorImageService& images) : images_(images) {}

  // POST /api/posts/upload-image: the editor's upload answer.
  void UploadPostImage(http::Context& ctx);
  // POST /api/comments/upload-image: members from level 3.
  void UploadCommentImage(http::Context& ctx);

 private:
  EditorImageService& images_;
};

}  // namespace lv::uploads
