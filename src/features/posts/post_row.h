// The columns of a post as every post query selects them, and the reader
// that turns such a row into a model::Post. Shared by the post store and the
// stores that list posts by something else (tags, favourites).
#pragma once

#include <pqxx/row>

#include "model/post.h"

namespace lv::posts {

// "posts.<every column>, users.username AS author_name": the select list of
// queries that join users ON users.id = posts.user_id. Times are selected as
// microseconds since the epoch.
extern const char kPostSelectWithAuthor[];

// The same columns without the author (no join needed).
extern const char kPostSelect[];

// Reads a row selected with kPostSelect or kPostSelectWithAuthor; the author
// name is read when the row has the extra column.
model::Post ScanPost(const pqxx::row& r);

}  // namespace lv::posts
