/*
 * Keeps each member's folders and collected posts, and moves a post's favourites count along with
 * the items added or removed. Every change runs inside AsMember, which takes the member's lock and
 * then hands a callback a store bound to that transaction; plain reads go straight to store_
 * without the lock. The adding paths ask posts_ about the post before the transaction opens, then
 * settle on a folder and finish in Place, which chooses between a new item and a move. Results
 * travel back as Result values, so a callback stops at its first failure.
 */
#include "features/favorites/favorite_service.h"

#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "common/paging.h"
#include "common/text_util.h"
#include "db/querier.h"
#include "db/unit_of_work.h"
#include "features/favorites/favorite_errors.h"
#include "model/roles.h"
#include "model/user.h"

namespace lv::favorites {

// Callers must store the returned string, not their argument: "  Tech  " comes back as "Tech", and
// a name made only of blanks is refused as empty.
Result<std::string> CheckFolderName(const std::string& name) {
  std::string trimmed(common::TrimSpace(name));
  if (trimmed.empty()) return Fail(ErrFolderNameEmpty);
  // The limit is in code points, not bytes, so multi-byte text such as Chinese gets as many
  // characters as Latin text. A name of exactly kMaxFolderNameChars passes.
  if (common::CodePointCount(trimmed) > kMaxFolderNameChars) return Fail(ErrFolderNameTooLong);
  return trimmed;
}

namespace {

// Unlike a name, a description may be empty, and it is measured untrimmed, so blanks at its ends
// use up the limit.
Result<void> CheckDescription(const std::string& description) {
  if (common::CodePointCount(description) > kMaxFolderDescriptionChars) {
    return Fail(ErrFolderDescriptionTooLong);
  }
  return {};
}

}  // namespace

Result<void> FavoriteService::AsMember(std::int64_t user_id,
                                       const std::function<Result<void>(FavoriteStore&)>& fn) {
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    // fn has to work through this store; calls on store_ would bypass the transaction that holds
    // the lock.
    auto store = store_.WithTx(work.tx());
    // Taken before fn reads anything, so what fn looks up cannot be changed by another AsMember
    // call for the same member before fn writes.
    if (auto locked = store->LockMember(user_id); !locked) return locked;
    return fn(*store);
  });
}

Result<model::Folder> FavoriteService::OwnFolder(FavoriteStore& store, std::int64_t user_id,
                                                 std::int64_t folder_id) {
  auto folder = store.FindFolderByID(folder_id);
  if (!folder) return folder;
  // An unknown folder has already returned the store's own error, so this refusal means the folder
  // exists but belongs to someone else.
  if (folder->user_id != user_id) return Fail(common::ErrPermissionDenied);
  return folder;
}

Result<model::Folder> FavoriteService::EnsureDefaultFolder(FavoriteStore& store,
                                                           std::int64_t user_id) {
  auto found = store.FindDefaultFolder(user_id);
  // Two levels: found is false when the query failed, while *found is empty when the member has no
  // default folder yet.
  if (!found) return Fail("查询默认收藏夹", found.error());
  if (*found) return **found;
  model::Folder folder;
  folder.user_id = user_id;
  folder.name = "默认";
  folder.description = "自动创建的默认收藏夹";
  folder.is_default = true;
  // Place reads the id of this same object afterwards, so the code relies on the store filling it
  // in here.
  if (auto ok = store.CreateFolder(folder); !ok) return Fail("创建默认收藏夹", ok.error());
  return folder;
}

// Must run under the member's lock, with the folder's ownership and the post's visibility already
// settled by the caller. For example, with post 7 in folder 3, placing it in folder 5 moves the
// item and leaves the count alone, placing it in folder 3 again fails, and with no item at all one
// is created and the count rises by 1.
Result<void> FavoriteService::Place(FavoriteStore& store, std::int64_t user_id,
                                    const model::Folder& folder, std::int64_t post_id) {
  auto item = store.FindItemByUserAndPost(user_id, post_id);
  if (!item) return Fail(item.error());
  if (*item && (*item)->folder_id == folder.id) return Fail(ErrAlreadyInFolder);
  if (*item) {
    // A move keeps the one item (and its collect time), so the count and the
    // favourites trend see no new collect.
    if (auto ok = store.MoveItem((*item)->id, folder.id); !ok) return Fail("移动收藏", ok.error());
    return {};
  }
  if (auto ok = store.CreateItem(folder.id, post_id, user_id); !ok) {
    return Fail("添加收藏", ok.error());
  }
  return store.IncrPostFavoritesCount(post_id, 1);
}

Result<bool> FavoriteService::ToggleFavorite(std::int64_t user_id, std::int64_t post_id) {
  // Asked before the transaction: a check inside it would borrow a second
  // connection while this one holds the member's lock. Only adding needs
  // the answer; removing works for a post gone since.
  const Result<void> collectable = posts_.CheckCollectable(post_id);
  bool collected = false;
  auto ok = AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto item = store.FindItemByUserAndPost(user_id, post_id);
    if (!item) return Fail(item.error());
    if (*item) {
      // Deletes from the folder the item is actually in, which need not be the default one.
      if (auto removed = store.DeleteItem((*item)->folder_id, post_id); !removed) {
        return Fail("移除收藏", removed.error());
      }
      return store.IncrPostFavoritesCount(post_id, -1);
    }
    // The answer fetched earlier is used only now, after the removal branch has returned.
    if (!collectable) return collectable;
    auto folder = EnsureDefaultFolder(store, user_id);
    if (!folder) return Fail(folder.error());
    // Can be set ahead of Place: if Place fails, the error is returned below and this flag is not.
    collected = true;
    return Place(store, user_id, *folder, post_id);
  });
  if (!ok) return Fail(ok.error());
  return collected;
}

Result<void> FavoriteService::AddFavorite(std::int64_t user_id, std::int64_t post_id,
                                          std::int64_t folder_id) {
  // Hands over before any transaction is opened, since AddToFolder makes its own visibility check
  // and its own AsMember call.
  if (folder_id != 0) return AddToFolder(user_id, folder_id, post_id);
  if (auto visible = posts_.CheckCollectable(post_id); !visible) return visible;
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto folder = EnsureDefaultFolder(store, user_id);
    if (!folder) return Fail(folder.error());
    // A post already held in another folder is moved to the default one here, whereas
    // ToggleFavorite would remove it.
    return Place(store, user_id, *folder, post_id);
  });
}

Result<void> FavoriteService::AddToFolder(std::int64_t user_id, std::int64_t folder_id,
                                          std::int64_t post_id) {
  if (auto visible = posts_.CheckCollectable(post_id); !visible) return visible;
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto folder = OwnFolder(store, user_id, folder_id);
    if (!folder) return Fail(folder.error());
    return Place(store, user_id, *folder, post_id);
  });
}

Result<void> FavoriteService::RemoveFavorite(std::int64_t user_id, std::int64_t post_id) {
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto item = store.FindItemByUserAndPost(user_id, post_id);
    if (!item) return Fail(item.error());
    // Refusing here keeps the count from dropping when there is no item to delete.
    if (!*item) return Fail(ErrNotFavorited);
    if (auto ok = store.DeleteItem((*item)->folder_id, post_id); !ok) {
      return Fail("移除收藏", ok.error());
    }
    return store.IncrPostFavoritesCount(post_id, -1);
  });
}

Result<void> FavoriteService::RemoveFromFolder(std::int64_t user_id, std::int64_t folder_id,
                                               std::int64_t post_id) {
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto folder = OwnFolder(store, user_id, folder_id);
    if (!folder) return Fail(folder.error());
    auto removed = store.DeleteItem(folder_id, post_id);
    if (!removed) return Fail("移除收藏", removed.error());
    // The delete matches folder and post together, so a post the member keeps in a different
    // folder also ends here, with its item and count untouched.
    if (!*removed) return Fail(ErrNotFavorited);
    return store.IncrPostFavoritesCount(post_id, -1);
  });
}

Result<std::vector<model::Folder>> FavoriteService::ListFolders(std::int64_t user_id) {
  auto folders = store_.ListFoldersByUser(user_id);
  if (!folders) return Fail("查询收藏夹", folders.error());
  return folders;
}

Result<model::Folder> FavoriteService::CreateFolder(std::int64_t user_id, const std::string& name,
                                                    const std::string& description,
                                                    bool is_public) {
  // Both text checks need no database, so bad input is refused before the lock is taken.
  auto checked = CheckFolderName(name);
  if (!checked) return Fail(checked.error());
  if (auto ok = CheckDescription(description); !ok) return Fail(ok.error());
  model::Folder folder;
  auto ok = AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    // Counted under the lock, so two simultaneous creations by one member cannot both find the
    // name free. The trimmed name is compared, so " Tech " clashes with an existing "Tech".
    auto taken = store.CountByNameAndUser(user_id, *checked, 0);
    if (!taken) return Fail("检查名称", taken.error());
    if (*taken > 0) return Fail(ErrFolderNameTaken);
    folder.user_id = user_id;
    folder.name = *checked;
    folder.description = description;
    folder.is_public = is_public;
    if (auto created = store.CreateFolder(folder); !created) {
      return Fail("创建收藏夹", created.error());
    }
    return {};
  });
  if (!ok) return Fail(ok.error());
  return folder;
}

Result<void> FavoriteService::UpdateFolder(std::int64_t user_id, std::int64_t folder_id,
                                           const std::string& name, const std::string& description,
                                           bool is_public) {
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto folder = OwnFolder(store, user_id, folder_id);
    if (!folder) return Fail(folder.error());
    folder->is_public = is_public;
    // For the default folder the name and description arguments are not even validated, so an
    // empty name does not stop a change of visibility.
    if (!folder->is_default) {
      auto checked = CheckFolderName(name);
      if (!checked) return Fail(checked.error());
      if (auto ok = CheckDescription(description); !ok) return ok;
      // Passes the folder's own id where CreateFolder passes 0, so that saving a folder under its
      // present name is not taken for a clash.
      auto taken = store.CountByNameAndUser(user_id, *checked, folder_id);
      if (!taken) return Fail("检查名称", taken.error());
      if (*taken > 0) return Fail(ErrFolderNameTaken);
      folder->name = *checked;
      folder->description = description;
    }
    return store.UpdateFolder(*folder);
  });
}

Result<void> FavoriteService::DeleteFolder(std::int64_t user_id, std::int64_t folder_id) {
  return AsMember(user_id, [&](FavoriteStore& store) -> Result<void> {
    auto folder = OwnFolder(store, user_id, folder_id);
    if (!folder) return Fail(folder.error());
    if (folder->is_default) return Fail(ErrDefaultFolderUndeletable);
    // Yields the ids of the posts whose items were removed, which the loop needs because they can
    // no longer be looked up by folder afterwards. Removing posts 4 and 9 lowers each count by 1.
    auto posts = store.DeleteItemsByFolder(folder_id);
    if (!posts) return Fail("删除收藏内容", posts.error());
    for (std::int64_t post_id : *posts) {
      if (auto ok = store.IncrPostFavoritesCount(post_id, -1); !ok) {
        return Fail("更新文章收藏数", ok.error());
      }
    }
    return store.DeleteFolder(folder_id);
  });
}

Result<FolderItemsResult> FavoriteService::ListFolderItems(std::int64_t viewer_id,
                                                           std::string_view viewer_role,
                                                           std::int64_t folder_id,
                                                           std::int64_t page,
                                                           std::int64_t page_size) {
  auto folder = store_.FindFolderByID(folder_id);
  if (!folder) return Fail(folder.error());
  if (folder->user_id != viewer_id && !folder->is_public) {
    return Fail(common::ErrPermissionDenied);
  }
  FolderItemsResult out;
  // Pages start at 1, so 0 or a negative page becomes 1, and the result reports the page really
  // used.
  out.page = std::max<std::int64_t>(page, 1);
  // Replaced before use, because the offset, the limit and the page total must all be worked out
  // from the same size.
  page_size = common::EffectivePageSize(page_size);
  // The role does not open a private folder, as that check has already passed; it only affects
  // which items the store lists.
  const ItemViewer viewer{viewer_id, model::HasMinRole(viewer_role, model::kRoleModerator)};
  auto items = store_.ListItemsByFolder(folder_id, viewer, common::PageOffset(out.page, page_size),
                                        page_size);
  if (!items) return Fail("查询收藏内容", items.error());
  out.items = std::move(items->items);
  out.total = items->total;
  out.total_pages = common::TotalPages(out.total, page_size);
  return out;
}

FavoriteStatus FavoriteService::GetPostFavoriteStatus(std::int64_t user_id, std::int64_t post_id) {
  FavoriteStatus status;
  auto item = store_.FindItemByUserAndPost(user_id, post_id);
  // A failed query and a missing item both give the default status, so a caller cannot tell them
  // apart.
  if (!item || !*item) return status;
  status.favorited = true;
  status.folder_id = (*item)->folder_id;
  // If the folder cannot be read, the status still says favorited with its folder_id, and the name
  // stays empty.
  if (auto folder = store_.FindFolderByID(status.folder_id)) status.folder_name = folder->name;
  return status;
}

void to_json(nlohmann::json& j, const FolderItemsResult& v) {
  j = {{"items", v.items}, {"total", v.total}, {"page", v.page}, {"total_pages", v.total_pages}};
}

void to_json(nlohmann::json& j, const FavoriteStatus& v) {
  j = {{"favorited", v.favorited}};
  if (!v.favorited) return;
  j["folder_id"] = v.folder_id;
  // An empty name is left out rather than sent as "", so clients must accept a folder_id without a
  // folder_name.
  if (!v.folder_name.empty()) j["folder_name"] = v.folder_name;
}

}  // namespace lv::favorites
