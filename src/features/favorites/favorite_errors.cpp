/*
 * Defines the refusals of favourites with the texts members see.
 */
#include "features/favorites/favorite_errors.h"

namespace lv::favorites {

const Error ErrFolderNotFound("收藏夹不存在");
const Error ErrAlreadyInFolder("文章已在此收藏夹中");
const Error ErrNotFavorited("未收藏该文章");
const Error ErrFolderNameEmpty("收藏夹名称不能为空");
// The 50 here and the 200 below repeat the limits in the header; change both together.
const Error ErrFolderNameTooLong("收藏夹名称不能超过 50 个字符");
const Error ErrFolderNameTaken("收藏夹名称已存在");
const Error ErrDefaultFolderUndeletable("默认收藏夹不可删除");
const Error ErrFolderDescriptionTooLong("收藏夹描述不能超过 200 个字符");
const Error ErrFavoritePostNotFound("文章不存在");

}  // namespace lv::favorites
