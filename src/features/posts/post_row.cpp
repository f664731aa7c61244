/*
 * Reads post rows by position: the column macro fixes the order of the select list, and ScanPost
 * takes values 0 to 34 in that same order. A column added, removed or moved therefore has to
 * change in the macro, in the indexes and in kPostColumnCount together. Both select lists come
 * from the one macro, so a single reader serves queries with and without the author's name.
 */
#include "features/posts/post_row.h"

#include "db/row_scan.h"

namespace lv::posts {

// Adjacent literals are joined without a separator, so each piece but the last must end in a comma
// and a space. A time 1.5 seconds after the epoch is selected as 1500000; a NULL time stays NULL
// through the arithmetic.
#define LV_POST_COLUMNS                                                                  \
  "posts.id, (extract(epoch FROM posts.created_at) * 1000000)::bigint, "                 \
  "(extract(epoch FROM posts.updated_at) * 1000000)::bigint, "                           \
  "(extract(epoch FROM posts.deleted_at) * 1000000)::bigint, posts.title, posts.body, "  \
  "posts.excerpt, posts.user_id, posts.status, posts.is_locked, posts.lock_reason, "     \
  "posts.pending_title, posts.pending_body, posts.reject_reason, posts.category_id, "    \
  "posts.visibility, posts.post_type, posts.reprint_source, posts.declaration, "         \
  "posts.reprint_prohibited, posts.pin_type, "                                           \
  "(extract(epoch FROM posts.pinned_at) * 1000000)::bigint, "                            \
  "(extract(epoch FROM posts.scheduled_at) * 1000000)::bigint, posts.allow_comment, "    \
  "posts.comments_count, posts.total_energy_received, posts.likes_count, "               \
  "posts.dislikes_count, posts.favorites_count, posts.views_count, posts.version, "      \
  "posts.pending_category_id, posts.pending_reprint_source, posts.pending_declaration, " \
  "posts.pending_tags"

const char kPostSelect[] = LV_POST_COLUMNS;
const char kPostSelectWithAuthor[] = LV_POST_COLUMNS ", users.username AS author_name";

#undef LV_POST_COLUMNS

namespace {
// Also the index of the author's name, which follows columns 0 to 34.
constexpr int kPostColumnCount = 35;
}

model::Post ScanPost(const pqxx::row& r) {
  model::Post p;
  p.id = r[0].as<std::int64_t>();
  p.created_at = db::TimeOr0(r[1]);
  p.updated_at = db::TimeOr0(r[2]);
  p.deleted_at = db::OptMicros(r[3]);
  p.title = db::Text(r[4]);
  p.body = db::Text(r[5]);
  p.excerpt = db::Text(r[6]);
  p.user_id = db::Int(r[7]);
  p.status = db::Text(r[8]);
  p.is_locked = db::Bool(r[9], false);
  p.lock_reason = db::Text(r[10]);
  p.pending_title = db::Text(r[11]);
  p.pending_body = db::Text(r[12]);
  p.reject_reason = db::Text(r[13]);
  p.category_id = db::OptInt(r[14]);
  p.visibility = db::Text(r[15]);
  p.post_type = db::Text(r[16]);
  p.reprint_source = db::Text(r[17]);
  p.declaration = db::Text(r[18]);
  p.reprint_prohibited = db::Bool(r[19], false);
  p.pin_type = db::Text(r[20]);
  p.pinned_at = db::OptMicros(r[21]);
  p.scheduled_at = db::OptMicros(r[22]);
  // Passes true as the fallback, where the lock and reprint flags pass false.
  p.allow_comment = db::Bool(r[23], true);
  p.comments_count = db::Int(r[24]);
  p.total_energy_received = db::Int(r[25]);
  p.likes_count = db::Int(r[26]);
  p.dislikes_count = db::Int(r[27]);
  p.favorites_count = db::Int(r[28]);
  p.views_count = db::Int(r[29]);
  p.version = db::Int(r[30]);
  p.pending_category_id = db::OptInt(r[31]);
  p.pending_reprint_source = db::Text(r[32]);
  p.pending_declaration = db::Text(r[33]);
  p.pending_tags = db::Text(r[34]);
  // A row from kPostSelect has 35 values, so index 35 must not be touched; with the author it has
  // 36. Whatever a query appends directly after kPostSelect would be taken for the author's name.
  if (r.size() > kPostColumnCount) p.author_name = db::Text(r[kPostColumnCount]);
  return p;
}

}  // namespace lv::posts
