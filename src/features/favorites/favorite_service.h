// Collecting posts into folders. A member holds each post at most once, in
// one of their folders (adding it elsewhere moves it); everyone gets a
// default folder "默认" on their first collect without a folder, which can
// be neither renamed nor deleted. Folders are private unless made public.
//
// All of one member's changes run one at a time (a lock per member held for
// the transaction), so two collects at once cannot both insert an item or
// both create the default folder, and posts.favorites_count moves with the
// live items it counts.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "features/favorites/favorite_repo.h"
#include "model/content.h"

namespace lv::db {
class Querier;
}

namespace lv::favorites {

// What collecting needs of a post: that readers can see it.
class CollectablePosts {
 public:
  virtual ~CollectablePosts() = default;
  // ErrFavoritePostNotFound unless the post is published.
  [[nodiscard]] virtual Result<void> CheckCollectable(std::int64_t post_id) = 0;
};

// JSON keys items, total, page, total_pages.
struct FolderItemsResult {
  std::vector<model::FolderItem> items;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t total_pages = 0;
};

// JSON keys favorited and, when favorited, folder_id and folder_name.
struct FavoriteStatus {
  bool favorited = false;
  std::int64_t folder_id = 0;
  std::string folder_name;
};

class FavoriteService {
 public:
  FavoriteService(db::Querier& db, FavoriteStore& store, CollectablePosts& posts)
      : db_(db), store_(store), posts_(posts) {}

  // True when the post is now collected (into the default folder).
  [[nodiscard]] Result<bool> ToggleFavorite(std::int64_t user_id, std::int64_t post_id);
  // Into `folder_id`, or the default folder when it is 0.
  [[nodiscard]] Result<void> AddFavorite(std::int64_t user_id, std::int64_t post_id,
                                         std::int64_t folder_id);
  [[nodiscard]] Result<void> AddToFolder(std::int64_t user_id, std::int64_t folder_id,
                                         std::int64_t post_id);
  // Out of whichever folder holds it.
  [[nodiscard]] Result<void> RemoveFavorite(std::int64_t user_id, std::int64_t post_id);
  [[nodiscard]] Result<void> RemoveFromFolder(std::int64_t user_id, std::int64_t folder_id,
                                              std::int64_t post_id);
  [[nodiscard]] Result<std::vector<model::Folder>> ListFolders(std::int64_t user_id);
  [[nodiscard]] Result<model::Folder> CreateFolder(std::int64_t user_id, const std::string& name,
                                                   const std::string& description, bool is_public);
  // The default folder keeps its name and description; only is_public changes.
  [[nodiscard]] Result<void> UpdateFolder(std::int64_t user_id, std::int64_t folder_id,
                                          const std::string& name, const std::string& description,
                                          bool is_public);
  [[nodiscard]] Result<void> DeleteFolder(std::int64_t user_id, std::int64_t folder_id);
  // For the owner, or anyone when the folder is public (viewer 0: a
  // visitor); common::ErrPermissionDenied otherwise. Posts that are not
  // published are listed and counted only for their author and for staff
  // (`viewer_role` moderator and above).
  [[nodiscard]] Result<FolderItemsResult> ListFolderItems(std::int64_t viewer_id,
                                                          std::string_view viewer_role,
                                                          std::int64_t folder_id, std::int64_t page,
                                                          std::int64_t page_size);
  // Never fails: an unreadable state shows as not collected.
  FavoriteStatus GetPostFavoriteStatus(std::int64_t user_id, std::int64_t post_id);

 private:
  // Runs `fn` in one transaction holding the member's lock.
  Result<void> AsMember(std::int64_t user_id,
                        const std::function<Result<void>(FavoriteStore&)>& fn);
  // The member's live folder `folder_id`.
  static Result<model::Folder> OwnFolder(FavoriteStore& store, std::int64_t user_id,
                                         std::int64_t folder_id);
  static Result<model::Folder> EnsureDefaultFolder(FavoriteStore& store, std::int64_t user_id);
  // Puts the post into `folder`: a new item, or a move of the member's item.
  static Result<void> Place(FavoriteStore& store, std::int64_t user_id, const model::Folder& folder,
                            std::int64_t post_id);

  db::Querier& db_;
  FavoriteStore& store_;
  CollectablePosts& posts_;
};

// A folder name after trimming, or the refusal.
[[nodiscard]] Result<std::string> CheckFolderName(const std::string& name);

void to_json(nlohmann::json& j, const FolderItemsResult& v);
void to_json(nlohmann::json& j, const FavoriteStatus& v);

}  // namespace lv::favorites
