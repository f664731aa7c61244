/*
 * Runs the SQL for folders, their items and the posts' favourites counter. Deleting only sets
 * deleted_at, and the folder and item queries written here skip rows that have it. The methods are
 * small steps that start no transaction and check no ownership: a change of several steps, such as
 * adding an item and raising the counter, has to be put together by the caller on a store from
 * WithTx, with LockMember taken first. Database failures come back as the error of the Result.
 */
#include "features/favorites/favorite_repo.h"

#include "db/locks.h"
#include "db/querier.h"
#include "db/row_scan.h"
#include "features/favorites/favorite_errors.h"
#include "features/posts/trend_rows.h"

namespace lv::favorites {
namespace {

// ScanFolder reads these eight columns by position, 0 to 7, and ListFoldersByUser expects its
// count at 8, so a change here must be made in both.
const std::string kFolderColumns = "folders.id, " + db::MicrosOf("folders.created_at") + ", " +
                                   db::MicrosOf("folders.updated_at") +
                                   ", folders.user_id, folders.name, folders.description, "
                                   "folders.is_public, folders.is_default";

model::Folder ScanFolder(const pqxx::row& r) {
  model::Folder f;
  f.id = db::Int(r[0]);
  f.created_at = db::TimeOr0(r[1]);
  f.updated_at = db::TimeOr0(r[2]);
  f.user_id = db::Int(r[3]);
  f.name = db::Text(r[4]);
  f.description = db::Text(r[5]);
  f.is_public = db::Bool(r[6], false);
  f.is_default = db::Bool(r[7], false);
  return f;
}

// The names carry their table because ListItemsByFolder joins posts, which also has id, user_id
// and deleted_at; bare names would be ambiguous there. The order is the one ScanItem reads.
const std::string kItemColumns = "folder_items.id, " + db::MicrosOf("folder_items.created_at") +
                                 ", " + db::MicrosOf("folder_items.updated_at") +
                                 ", folder_items.folder_id, folder_items.post_id, "
                                 "folder_items.user_id";

model::FolderItem ScanItem(const pqxx::row& r) {
  model::FolderItem i;
  i.id = db::Int(r[0]);
  i.created_at = db::TimeOr0(r[1]);
  i.updated_at = db::TimeOr0(r[2]);
  i.folder_id = db::Int(r[3]);
  i.post_id = db::Int(r[4]);
  i.user_id = db::Int(r[5]);
  return i;
}

}  // namespace

// The new store works on `tx` and keeps a reference to it, so it must not outlive it. Calls on the
// original store still go to its own querier.
std::unique_ptr<FavoriteStore> FavoriteRepo::WithTx(db::Querier& tx) {
  return std::make_unique<FavoriteRepo>(tx);
}

// The key is a text such as "favorites:42", not a row, so it works for a member with no folder
// yet, and other members do not wait. It holds back only changes that take the same lock.
Result<void> FavoriteRepo::LockMember(std::int64_t user_id) {
  return db::LockUntilCommit(db_, "favorites:" + std::to_string(user_id));
}

// RETURNING hands back the stored row, which replaces the whole of `folder`; on failure `folder`
// is left as it was.
Result<void> FavoriteRepo::CreateFolder(model::Folder& folder) {
  auto row = db_.ExecOne(
      "INSERT INTO folders (user_id, name, description, is_public, is_default, created_at, "
      "updated_at) VALUES ($1, $2, $3, $4, $5, now(), now()) RETURNING " +
          kFolderColumns,
      db::Args(folder.user_id, folder.name, folder.description, folder.is_public,
               folder.is_default));
  if (!row) return Fail(row.error());
  folder = ScanFolder(*row);
  return {};
}

Result<model::Folder> FavoriteRepo::FindFolderByID(std::int64_t id) {
  auto row =
      db_.ExecOne("SELECT " + kFolderColumns + " FROM folders WHERE id = $1 AND deleted_at IS NULL",
                  db::Args(id));
  if (!row) {
    // No row becomes the feature's own error, which the controller can answer with 404; other
    // failures pass unchanged. A soft-deleted folder counts as not found.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrFolderNotFound);
    return Fail(row.error());
  }
  return ScanFolder(*row);
}

// The subquery gives an empty folder the count 0, where an inner join would drop it. It counts
// live items whatever the state of their post, so a folder of five with someone else's draft in it
// shows 5 here, while ListItemsByFolder totals 4 for a visitor.
Result<std::vector<model::Folder>> FavoriteRepo::ListFoldersByUser(std::int64_t user_id) {
  auto rows = db_.Exec(
      "SELECT " + kFolderColumns +
          ", (SELECT count(*) FROM folder_items i WHERE i.folder_id = folders.id AND "
          "i.deleted_at IS NULL) FROM folders WHERE folders.user_id = $1 AND "
          "folders.deleted_at IS NULL ORDER BY folders.is_default DESC, folders.created_at ASC, "
          "folders.id ASC",
      db::Args(user_id));
  if (!rows) return Fail(rows.error());
  std::vector<model::Folder> out;
  for (const auto& r : *rows) {
    model::Folder f = ScanFolder(r);
    f.item_count = db::Int(r[8]);
    out.push_back(std::move(f));
  }
  return out;
}

// A folder that is gone matches no row and still gives success, so the caller must look it up
// first. The owner and is_default are never written.
Result<void> FavoriteRepo::UpdateFolder(const model::Folder& folder) {
  auto res = db_.Exec(
      "UPDATE folders SET name = $2, description = $3, is_public = $4, updated_at = now() "
      "WHERE id = $1 AND deleted_at IS NULL",
      db::Args(folder.id, folder.name, folder.description, folder.is_public));
  if (!res) return Fail(res.error());
  return {};
}

// Marks the folder row alone. Its items need DeleteItemsByFolder as well, or FindItemByUserAndPost
// would go on finding them, since it does not look at the folder.
Result<void> FavoriteRepo::DeleteFolder(std::int64_t id) {
  auto res = db_.Exec("UPDATE folders SET deleted_at = now() WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id));
  if (!res) return Fail(res.error());
  return {};
}

// Returns just the posts whose items this call marked, so the caller can lower each counter once:
// items for posts 4 and 9 give {4, 9}, and a second call gives an empty list.
Result<std::vector<std::int64_t>> FavoriteRepo::DeleteItemsByFolder(std::int64_t folder_id) {
  auto rows = db_.Exec(
      "UPDATE folder_items SET deleted_at = now() WHERE folder_id = $1 AND deleted_at IS NULL "
      "RETURNING post_id",
      db::Args(folder_id));
  if (!rows) return Fail(rows.error());
  std::vector<std::int64_t> posts;
  for (const auto& r : *rows) posts.push_back(db::Int(r[0]));
  return posts;
}

Result<bool> FavoriteRepo::DeleteItem(std::int64_t folder_id, std::int64_t post_id) {
  auto res = db_.Exec(
      "UPDATE folder_items SET deleted_at = now() WHERE folder_id = $1 AND post_id = $2 "
      "AND deleted_at IS NULL",
      db::Args(folder_id, post_id));
  if (!res) return Fail(res.error());
  // False means there was no live item, so the counter has nothing to lose.
  return res->affected_rows() > 0;
}

// `exclude_id` keeps a folder from clashing with itself: saving folder 7 under its present name
// counts 0. The count stays true up to the following write only if the member's lock is held.
Result<std::int64_t> FavoriteRepo::CountByNameAndUser(std::int64_t user_id, const std::string& name,
                                                      std::int64_t exclude_id) {
  auto row = db_.ExecOne(
      "SELECT count(*) FROM folders WHERE user_id = $1 AND name = $2 AND id <> $3 "
      "AND deleted_at IS NULL",
      db::Args(user_id, name, exclude_id));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

// Having no default folder is an empty optional, not an error. Should there be several, the oldest
// is taken, so repeated calls agree.
Result<std::optional<model::Folder>> FavoriteRepo::FindDefaultFolder(std::int64_t user_id) {
  auto rows = db_.Exec("SELECT " + kFolderColumns +
                           " FROM folders WHERE user_id = $1 AND is_default AND deleted_at IS NULL "
                           "ORDER BY created_at ASC, id ASC LIMIT 1",
                       db::Args(user_id));
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return std::optional<model::Folder>();
  return std::optional<model::Folder>(ScanFolder((*rows)[0]));
}

// Searches all the member's folders, so the result also tells which folder holds the post.
Result<std::optional<model::FolderItem>> FavoriteRepo::FindItemByUserAndPost(std::int64_t user_id,
                                                                             std::int64_t post_id) {
  auto rows = db_.Exec("SELECT " + kItemColumns +
                           " FROM folder_items WHERE user_id = $1 AND post_id = $2 AND "
                           "deleted_at IS NULL ORDER BY id LIMIT 1",
                       db::Args(user_id, post_id));
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return std::optional<model::FolderItem>();
  return std::optional<model::FolderItem>(ScanItem((*rows)[0]));
}

// Neither looks for an existing item nor touches favorites_count; both are left to the caller, in
// the same transaction.
Result<void> FavoriteRepo::CreateItem(std::int64_t folder_id, std::int64_t post_id,
                                      std::int64_t user_id) {
  auto res = db_.Exec(
      "INSERT INTO folder_items (folder_id, post_id, user_id, created_at, updated_at) "
      "VALUES ($1, $2, $3, now(), now())",
      db::Args(folder_id, post_id, user_id));
  if (!res) return Fail(res.error());
  return {};
}

// Since created_at stays, the item keeps its day in the daily series and its rank by collect time.
// The post remains collected, so its counter needs no change.
Result<void> FavoriteRepo::MoveItem(std::int64_t item_id, std::int64_t folder_id) {
  auto res = db_.Exec(
      "UPDATE folder_items SET folder_id = $2, updated_at = now() WHERE id = $1 "
      "AND deleted_at IS NULL",
      db::Args(item_id, folder_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<ItemPage> FavoriteRepo::ListItemsByFolder(std::int64_t folder_id, const ItemViewer& viewer,
                                                 std::int64_t offset, std::int64_t limit) {
  // The live items of folder $1 that the viewer ($2 staff, $3 id) may see:
  // published posts, or all for staff and the post's author. An item whose
  // post row is gone shows to staff only.
  const std::string visible_items =
      " FROM folder_items LEFT JOIN posts ON posts.id = folder_items.post_id "
      "WHERE folder_items.folder_id = $1 AND folder_items.deleted_at IS NULL AND ($2 OR "
      "posts.user_id = $3 OR (posts.deleted_at IS NULL AND posts.status = 'approved' AND "
      "(posts.scheduled_at IS NULL OR posts.scheduled_at <= now())))";
  ItemPage page;
  // The count and the page share one condition and the same $1 to $3, so the total fits what the
  // viewer can page through.
  auto total = db_.ExecOne("SELECT count(*)" + visible_items,
                           db::Args(folder_id, viewer.staff, viewer.user_id));
  if (!total) return Fail(total.error());
  page.total = db::Int((*total)[0]);
  if (page.total == 0) return page;
  // The id settles equal times, so that pages neither repeat nor skip items. With 45 visible
  // items, offset 40 and limit 20 give the last 5; an offset past the end gives no items but still
  // the total.
  auto rows = db_.Exec("SELECT " + kItemColumns + ", posts.title" + visible_items +
                           " ORDER BY folder_items.created_at DESC, folder_items.id DESC "
                           "LIMIT $4 OFFSET $5",
                       db::Args(folder_id, viewer.staff, viewer.user_id, limit, offset));
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) {
    model::FolderItem i = ScanItem(r);
    i.post_title = db::Text(r[6]);
    page.items.push_back(std::move(i));
  }
  return page;
}

// The sum is done in the database because LockMember covers one member only: two members
// collecting the same post at once take 10 to 12, where reading and writing back could end at 11.
Result<void> FavoriteRepo::IncrPostFavoritesCount(std::int64_t post_id, std::int64_t delta) {
  auto res = db_.Exec("UPDATE posts SET favorites_count = favorites_count + $2 WHERE id = $1",
                      db::Args(post_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

// `user_id` is the author of the collected posts, not the member who collected them. The query and
// the reading of its rows both come from the posts trend helpers, so their column layout is not
// repeated here.
Result<std::vector<model::TrendPoint>> FavoriteRepo::AggregateFavoritesByAuthor(
    std::int64_t user_id, const std::string& since) {
  auto rows = db_.Exec(
      posts::DailySeriesSql({"folder_items"}, "created_at"),
      db::Args(user_id, since));
  if (!rows) return Fail(rows.error());
  return posts::TrendPointsOf(*rows);
}

}  // namespace lv::favorites
