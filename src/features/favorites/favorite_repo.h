// The `folders` and `folder_items` tables and posts.favorites_count. Only
// live rows (not soft-deleted) are read anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/content.h"
#include "model/trend.h"

namespace lv::db {
class Querier;
}

namespace lv::favorites {

struct ItemPage {
  std::vector<model::FolderItem> items;
  std::int64_t total = 0;
};

// Who reads a folder's items. A collected post that is not published (a
// draft, under review, rejected, scheduled, deleted) is listed only to its
// author and to staff; everyone else sees and counts the others only.
struct ItemViewer {
  std::int64_t user_id = 0;  // 0 for a visitor
  bool staff = false;        // moderator and above
};

class FavoriteStore {
 public:
  virtual ~FavoriteStore() = default;

  virtual std::unique_ptr<FavoriteStore> WithTx(db::Querier& tx) = 0;
  // Holds, until the transaction ends, the lock of one member's collection:
  // their folder and item changes run one after the other.
  [[nodiscard]] virtual Result<void> LockMember(std::int64_t user_id) = 0;

  // Fills in id and times.
  [[nodiscard]] virtual Result<void> CreateFolder(model::Folder& folder) = 0;
  // ErrFolderNotFound when there is no live folder `id`.
  [[nodiscard]] virtual Result<model::Folder> FindFolderByID(std::int64_t id) = 0;
  // The default folder first, then by creation; with live item counts.
  [[nodiscard]] virtual Result<std::vector<model::Folder>> ListFoldersByUser(
      std::int64_t user_id) = 0;
  // Writes name, description and is_public.
  [[nodiscard]] virtual Result<void> UpdateFolder(const model::Folder& folder) = 0;
  [[nodiscard]] virtual Result<void> DeleteFolder(std::int64_t id) = 0;
  // Soft-deletes the folder's items; the posts they held, one per item.
  [[nodiscard]] virtual Result<std::vector<std::int64_t>> DeleteItemsByFolder(
      std::int64_t folder_id) = 0;
  // True when an item was removed.
  [[nodiscard]] virtual Result<bool> DeleteItem(std::int64_t folder_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<std::int64_t> CountByNameAndUser(std::int64_t user_id,
                                                                const std::string& name,
                                                                std::int64_t exclude_id) = 0;
  [[nodiscard]] virtual Result<std::optional<model::Folder>> FindDefaultFolder(
      std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<std::optional<model::FolderItem>> FindItemByUserAndPost(
      std::int64_t user_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<void> CreateItem(std::int64_t folder_id, std::int64_t post_id,
                                                std::int64_t user_id) = 0;
  // Moves the live item `item_id` into `folder_id`; it keeps its collect time.
  [[nodiscard]] virtual Result<void> MoveItem(std::int64_t item_id, std::int64_t folder_id) = 0;
  // The items `viewer` may see, newest first, with the posts' titles; the
  // total counts the same items.
  [[nodiscard]] virtual Result<ItemPage> ListItemsByFolder(std::int64_t folder_id,
                                                           const ItemViewer& viewer,
                                                           std::int64_t offset,
                                                           std::int64_t limit) = 0;
  [[nodiscard]] virtual Result<void> IncrPostFavoritesCount(std::int64_t post_id,
                                                            std::int64_t delta) = 0;
  // Favourites per day of an author's posts since `since` (YYYY-MM-DD).
  [[nodiscard]] virtual Result<std::vector<model::TrendPoint>> AggregateFavoritesByAuthor(
      std::int64_t user_id, const std::string& since) = 0;
};

class FavoriteRepo final : public FavoriteStore {
 public:
  explicit FavoriteRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<FavoriteStore> WithTx(db::Querier& tx) override;
  Result<void> LockMember(std::int64_t user_id) override;
  Result<void> CreateFolder(model::Folder& folder) override;
  Result<model::Folder> FindFolderByID(std::int64_t id) override;
  Result<std::vector<model::Folder>> ListFoldersByUser(std::int64_t user_id) override;
  Result<void> UpdateFolder(const model::Folder& folder) override;
  Result<void> DeleteFolder(std::int64_t id) override;
  Result<std::vector<std::int64_t>> DeleteItemsByFolder(std::int64_t folder_id) override;
  Result<bool> DeleteItem(std::int64_t folder_id, std::int64_t post_id) override;
  Result<std::int64_t> CountByNameAndUser(std::int64_t user_id, const std::string& name,
                                          std::int64_t exclude_id) override;
  Result<std::optional<model::Folder>> FindDefaultFolder(std::int64_t user_id) override;
  Result<std::optional<model::FolderItem>> FindItemByUserAndPost(std::int64_t user_id,
                                                                 std::int64_t post_id) override;
  Result<void> CreateItem(std::int64_t folder_id, std::int64_t post_id,
                          std::int64_t user_id) override;
  Result<void> MoveItem(std::int64_t item_id, std::int64_t folder_id) override;
  Result<ItemPage> ListItemsByFolder(std::int64_t folder_id, const ItemViewer& viewer,
                                     std::int64_t offset, std::int64_t limit) override;
  Result<void> IncrPostFavoritesCount(std::int64_t post_id, std::int64_t delta) override;
  Result<std::vector<model::TrendPoint>> AggregateFavoritesByAuthor(
      std::int64_t user_id, const std::string& since) override;

 private:
  db::Querier& db_;
};

}  // namespace lv::favorites
