// Folders and collecting: the member's folder API, the collect toggle, the
// post's collect state, and public folder listings.
#pragma once

#include "http/context.h"

namespace lv::favorites {
class FavoriteService;
}

namespace lv::favorites {

class FavoriteController {
 public:
  explicit FavoriteController(FavoriteService& favorites) : favorites_(favorites) {}

  void ListFolders(http::Context& ctx);       // GET /api/folders
  void CreateFolder(http::Context& ctx);      // POST /api/folders
  void UpdateFolder(http::Context& ctx);      // PUT /api/folders/:id
  void DeleteFolder(http::Context& ctx);      // DELETE /api/folders/:id
  void AddToFolder(http::Context& ctx);       // POST /api/folders/:id/posts
  void RemoveFromFolder(http::Context& ctx);  // DELETE /api/folders/:id/posts/:postId
  void ToggleFavorite(http::Context& ctx);    // POST /api/posts/:id/favorite
  void GetPostStatus(http::Context& ctx);     // GET /api/posts/:id/folder-status
  void ListFolderItems(http::Context& ctx);   // GET /api/folders/:id/posts

 private:
  FavoriteService& favorites_;
};

}  // namespace lv::favorites
