/*
 * Holds the column list for reading posts and turns a result row into a model::Post. The two are
 * tied by position only: ScanPost reads columns by number, so a query has to select through one of
 * these lists.
 */
#include "repository/post_row.h"

#include "repository/row_scan.h"

namespace lv::repository {

// Adding, removing or moving a column shifts the indexes in ScanPost and may change
// kPostColumnCount: id is 0, title 4, views_count 29. Times leave the database as whole
// microseconds since the epoch, so 1.5 seconds after it becomes 1500000, and a NULL time stays
// NULL. A macro is used because adjacent string literals can be joined at compile time.
#define LV_POST_COLUMNS                                                                 \
  "posts.id, (extract(epoch FROM posts.created_at) * 1000000)::bigint, "                \
  "(extract(epoch FROM posts.updated_at) * 1000000)::bigint, "                          \
  "(extract(epoch FROM posts.deleted_at) * 1000000)::bigint, posts.title, posts.body, " \
  "posts.excerpt, posts.user_id, posts.status, posts.is_locked, posts.lock_reason, "    \
  "posts.pending_title, posts.pending_body, posts.reject_reason, posts.category_id, "   \
  "posts.visibility, posts.post_type, posts.reprint_source, posts.declaration, "        \
  "posts.reprint_prohibited, posts.pin_type, "                                          \
  "(extract(epoch FROM posts.pinned_at) * 1000000)::bigint, "                           \
  "(extract(epoch FROM posts.scheduled_at) * 1000000)::bigint, posts.allow_comment, "   \
  "posts.comments_count, posts.total_energy_received, posts.likes_count, "              \
  "posts.dislikes_count, posts.favorites_count, posts.views_count"

const char kPostSelect[] = LV_POST_COLUMNS;
// Needs users joined in the query; author_name lands at index 30.
const char kPostSelectWithAuthor[] = LV_POST_COLUMNS ", users.username AS author_name";

#undef LV_POST_COLUMNS

namespace {
constexpr int kPostColumnCount = 30;
}

model::Post ScanPost(const pqxx::row& r) {
  model::Post p;
  p.id = r[0].as<std::int64_t>();
  p.created_at = TimeOr0(r[1]);
  p.updated_at = TimeOr0(r[2]);
  p.deleted_at = OptMicros(r[3]);
  p.title = Text(r[4]);
  p.body = Text(r[5]);
  p.excerpt = Text(r[6]);
  p.user_id = Int(r[7]);
  p.status = Text(r[8]);
  p.is_locked = Bool(r[9], false);
  p.lock_reason = Text(r[10]);
  p.pending_title = Text(r[11]);
  p.pending_body = Text(r[12]);
  p.reject_reason = Text(r[13]);
  p.category_id = OptInt(r[14]);
  p.visibility = Text(r[15]);
  p.post_type = Text(r[16]);
  p.reprint_source = Text(r[17]);
  p.declaration = Text(r[18]);
  p.reprint_prohibited = Bool(r[19], false);
  p.pin_type = Text(r[20]);
  p.pinned_at = OptMicros(r[21]);
  p.scheduled_at = OptMicros(r[22]);
  p.allow_comment = Bool(r[23], true);
  p.comments_count = Int(r[24]);
  p.total_energy_received = Int(r[25]);
  p.likes_count = Int(r[26]);
  p.dislikes_count = Int(r[27]);
  p.favorites_count = Int(r[28]);
  p.views_count = Int(r[29]);
  // A row from kPostSelect has 30 columns and no index 30, so the size is checked before the
  // author is read.
  if (r.size() > kPostColumnCount) p.author_name = Text(r[kPostColumnCount]);
  return p;
}

}  // namespace lv::repository
