/*
 * Reads and writes the tag tables through one querier, turning rows into model values and passing
 * a database error on as a failed Result. Lookups by slug share one query and one row reader.
 * Creating a tag copes with a concurrent insert by reading again, while replacing a post's tags
 * relies on a transaction. A tag's page of posts comes from a count and a select built on the same
 * FROM text, so both apply the same conditions.
 */
#include "features/posts/tag_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_row.h"
#include "model/post.h"

namespace lv::posts {
namespace {

// ScanTag reads these by position, so the order here and the indexes there change together. The
// table prefix keeps id unambiguous when the query joins other tables.
const std::string kTagColumns = "tags.id, tags.name, tags.slug, " + db::MicrosOf("tags.created_at");

model::Tag ScanTag(const pqxx::row& r) {
  model::Tag t;
  t.id = r[0].as<std::int64_t>();
  t.name = db::Text(r[1]);
  t.slug = db::Text(r[2]);
  t.created_at = db::TimeOr0(r[3]);
  return t;
}

// The first tag row `sql` returns; nullopt when it returns none.
Result<std::optional<model::Tag>> MaybeTag(db::Querier& db, const std::string& sql,
                                           const db::Params& params) {
  auto res = db.Exec(sql, params);
  if (!res) return Fail(res.error());
  if (res->empty()) return std::optional<model::Tag>();
  return ScanTag((*res)[0]);
}

// Built at start-up from kTagColumns, so it must stay below it in this file.
const std::string kBySlug = "SELECT " + kTagColumns + " FROM tags WHERE slug = $1 LIMIT 1";

// The posts a tag page lists: published, public and due.
constexpr char kTaggedPostsFrom[] =
    " FROM posts JOIN post_tags ON post_tags.post_id = posts.id "
    "LEFT JOIN users ON users.id = posts.user_id "
    "WHERE post_tags.tag_id = $1 AND posts.status = $2 AND posts.visibility = $3 "
    "AND posts.deleted_at IS NULL "
    "AND (posts.scheduled_at IS NULL OR posts.scheduled_at <= NOW())";

// PostgreSQL puts nulls first in a descending sort; without NULLS LAST, posts that were never
// pinned would come before the pinned ones.
constexpr char kPublicOrder[] =
    " ORDER BY CASE WHEN posts.pin_type = 'global' THEN 0 ELSE 1 END ASC, "
    "posts.pinned_at DESC NULLS LAST, posts.created_at DESC";

}  // namespace

Result<model::Tag> TagRepo::FindBySlug(const std::string& slug) {
  auto tag = MaybeTag(db_, kBySlug, db::Args(slug));
  if (!tag) return Fail(tag.error());
  if (!*tag) return Fail(ErrTagNotFound);
  return **tag;
}

// Reads first, so a tag already in use costs one query and no write.
Result<model::Tag> TagRepo::FindOrCreate(const std::string& name, const std::string& slug) {
  auto found = MaybeTag(db_, kBySlug, db::Args(slug));
  if (!found) return Fail(found.error());
  if (*found) return **found;
  // A concurrent first use may insert the slug between the read and the
  // insert: the insert then does nothing and the second read finds that row.
  auto inserted = MaybeTag(db_,
                           "INSERT INTO tags (name, slug, created_at) VALUES ($1, $2, now()) "
                           "ON CONFLICT (slug) DO NOTHING RETURNING " +
                               kTagColumns,
                           db::Args(name, slug));
  if (!inserted) return Fail(inserted.error());
  if (*inserted) return **inserted;
  // No row came back, so the slug was taken meanwhile. At the default read committed level the
  // insert waits for the other transaction, and this new statement sees what it committed.
  auto again = MaybeTag(db_, kBySlug, db::Args(slug));
  if (!again) return Fail(again.error());
  // The row can be gone again by now; the caller then gets an error rather than an empty tag.
  if (!*again) return Fail(ErrTagNotFound);
  return **again;
}

Result<void> TagRepo::SetPostTags(std::int64_t post_id, const std::vector<std::int64_t>& tag_ids) {
  return db_.Transaction([&](db::Querier& tx) -> Result<void> {
    // Both statements must go through tx, not db_, or a failed insert could not bring the deleted
    // rows back. With rows 1 and 2 stored, the ids 2, 3, 3 leave 2 and 3; an empty list leaves
    // none.
    auto del = tx.Exec("DELETE FROM post_tags WHERE post_id = $1", db::Args(post_id));
    if (!del) return Fail(del.error());
    for (std::int64_t tag_id : tag_ids) {
      auto ins =
          tx.Exec("INSERT INTO post_tags (post_id, tag_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                  db::Args(post_id, tag_id));
      if (!ins) return Fail(ins.error());
    }
    return {};
  });
}

Result<std::vector<model::Tag>> TagRepo::GetPostTags(std::int64_t post_id) {
  auto res = db_.Exec("SELECT " + kTagColumns +
                          " FROM tags JOIN post_tags ON post_tags.tag_id = tags.id "
                          "WHERE post_tags.post_id = $1 ORDER BY tags.id",
                      db::Args(post_id));
  if (!res) return Fail(res.error());
  std::vector<model::Tag> tags;
  tags.reserve(res->size());
  for (const auto& row : *res) tags.push_back(ScanTag(row));
  return tags;
}

Result<PostPage> TagRepo::GetPostsByTag(std::int64_t tag_id, std::int64_t offset,
                                        std::int64_t limit) {
  db::Params params = db::Args(tag_id, model::kPostApproved, model::kVisibilityPublic);
  // The count runs before the paging parameters are added, as its text has only $1 to $3. It is a
  // separate statement, so a post published in between can make the total and the rows differ by
  // one.
  auto count = db_.ExecOne(std::string("SELECT count(*)") + kTaggedPostsFrom, params);
  if (!count) return Fail(count.error());
  PostPage page;
  page.total = (*count)[0].as<std::int64_t>();

  std::string sql =
      std::string("SELECT ") + kPostSelectWithAuthor + kTaggedPostsFrom + kPublicOrder;
  // Placeholders are numbered by the list's size after the push: limit 20 and offset 40 become $4
  // and $5, but with no limit the offset is $4. Push first, then write the number.
  if (limit > 0) {
    params.push_back(db::ToParam(limit));
    sql += " LIMIT $" + std::to_string(params.size());
  }
  if (offset > 0) {
    params.push_back(db::ToParam(offset));
    sql += " OFFSET $" + std::to_string(params.size());
  }
  auto rows = db_.Exec(sql, params);
  if (!rows) return Fail(rows.error());
  page.posts.reserve(rows->size());
  for (const auto& row : *rows) page.posts.push_back(ScanPost(row));
  return page;
}

}  // namespace lv::posts
