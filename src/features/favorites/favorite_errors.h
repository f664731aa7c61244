// The error values of favourites.
#pragma once

#include "base/error.h"

namespace lv::favorites {

extern const Error ErrFolderNotFound;
extern const Error ErrAlreadyInFolder;
extern const Error ErrNotFavorited;
extern const Error ErrFolderNameEmpty;
extern const Error ErrFolderNameTooLong;
extern const Error ErrFolderNameTaken;
extern const Error ErrDefaultFolderUndeletable;
extern const Error ErrFolderDescriptionTooLong;
// The post does not exist or readers cannot see it.
extern const Error ErrFavoritePostNotFound;

inline constexpr std::size_t kMaxFolderNameChars = 50;
inline constexpr std::size_t kMaxFolderDescriptionChars = 200;

}  // namespace lv::favorites
