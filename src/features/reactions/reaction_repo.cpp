/*
 * Stores likes and dislikes as rows in two tables of the same shape, with running totals kept on
 * the post itself. The public methods for rows and totals only choose a table or column and hand
 * over to shared helpers. Changing a row does not change the total: the caller must do both, in
 * one transaction if they are to stay in step. The daily summary of likers and the like series for
 * authors are kept and read here too.
 */
#include "features/reactions/reaction_repo.h"

#include <string>

#include "db/locks.h"
#include "db/querier.h"
#include "db/row_scan.h"
#include "features/posts/trend_rows.h"

namespace lv::reactions {

// The table and column names below are the fixed ones of this file, never
// outside input.

std::unique_ptr<ReactionStore> ReactionRepo::WithTx(db::Querier& tx) {
  // The new store keeps a reference to the transaction, so it must not be used after that ends.
  return std::make_unique<ReactionRepo>(tx);
}

// The key names no table, so one lock covers both the like and the dislike of this user on this
// post. The colons keep pairs apart: users 1 and 12 on posts 23 and 3 give "reaction:1:23" and
// "reaction:12:3". Take it on a store from WithTx, as it is meant to last until the commit.
Result<void> ReactionRepo::LockReaction(std::int64_t user_id, std::int64_t post_id) {
  return db::LockUntilCommit(db_,
                             "reaction:" + std::to_string(user_id) + ":" + std::to_string(post_id));
}

Result<bool> ReactionRepo::Exists(const char* table, std::int64_t user_id, std::int64_t post_id) {
  auto res =
      db_.Exec(std::string("SELECT 1 FROM ") + table + " WHERE user_id = $1 AND post_id = $2",
               db::Args(user_id, post_id));
  if (!res) return Fail(res.error());
  return !res->empty();
}

Result<bool> ReactionRepo::Insert(const char* table, std::int64_t user_id, std::int64_t post_id) {
  auto res = db_.Exec(std::string("INSERT INTO ") + table +
                          " (user_id, post_id, created_at) VALUES ($1, $2, now()) "
                          "ON CONFLICT (user_id, post_id) DO NOTHING",
                      db::Args(user_id, post_id));
  if (!res) return Fail(res.error());
  // False means the row was already there, which is not an error; a caller can use this to raise
  // the total only for a new row.
  return res->affected_rows() > 0;
}

Result<bool> ReactionRepo::Remove(const char* table, std::int64_t user_id, std::int64_t post_id) {
  auto res = db_.Exec(std::string("DELETE FROM ") + table + " WHERE user_id = $1 AND post_id = $2",
                      db::Args(user_id, post_id));
  if (!res) return Fail(res.error());
  // False means there was nothing to remove, so the total should not be lowered.
  return res->affected_rows() > 0;
}

// The database does the sum, so concurrent changes add up: from 5, two calls with +1 give 7, where
// reading and writing back could lose one. An id that matches no post changes nothing and still
// succeeds. Column names cannot be bound as parameters, so this one is joined into the text.
Result<void> ReactionRepo::Add(const char* column, std::int64_t post_id, int delta) {
  auto res =
      db_.Exec(std::string("UPDATE posts SET ") + column + " = " + column + " + $2 WHERE id = $1",
               db::Args(post_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

Result<bool> ReactionRepo::HasLike(std::int64_t user_id, std::int64_t post_id) {
  return Exists("post_likes", user_id, post_id);
}
Result<bool> ReactionRepo::HasDislike(std::int64_t user_id, std::int64_t post_id) {
  return Exists("post_dislikes", user_id, post_id);
}
Result<bool> ReactionRepo::CreateLike(std::int64_t user_id, std::int64_t post_id) {
  return Insert("post_likes", user_id, post_id);
}
Result<bool> ReactionRepo::CreateDislike(std::int64_t user_id, std::int64_t post_id) {
  return Insert("post_dislikes", user_id, post_id);
}
Result<bool> ReactionRepo::DeleteLike(std::int64_t user_id, std::int64_t post_id) {
  return Remove("post_likes", user_id, post_id);
}
Result<bool> ReactionRepo::DeleteDislike(std::int64_t user_id, std::int64_t post_id) {
  return Remove("post_dislikes", user_id, post_id);
}
Result<void> ReactionRepo::IncrPostLikes(std::int64_t post_id, int delta) {
  return Add("likes_count", post_id, delta);
}
Result<void> ReactionRepo::IncrPostDislikes(std::int64_t post_id, int delta) {
  return Add("dislikes_count", post_id, delta);
}

Result<ReactionCounts> ReactionRepo::GetPostCounts(std::int64_t post_id) {
  auto res =
      db_.Exec("SELECT likes_count, dislikes_count FROM posts WHERE id = $1 AND deleted_at IS NULL",
               db::Args(post_id));
  if (!res) return Fail(res.error());
  // A missing or deleted post reads as zero counts, not as an error.
  if (res->empty()) return ReactionCounts{};
  return ReactionCounts{db::Int((*res)[0][0]), db::Int((*res)[0][1])};
}

// Keeps one row per author and date and appends likers in a single statement, so simultaneous
// likes do not overwrite each other. Liker 7 stores '7', then liker 9 makes it '7,9'. The empty
// case, null included, takes the new id alone and so avoids a leading comma. An update leaves
// notified as it was.
Result<void> ReactionRepo::UpsertDailyLikeSummary(std::int64_t author_uid, const std::string& date,
                                                  std::int64_t liker_uid) {
  auto res = db_.Exec(
      "INSERT INTO daily_like_summaries (author_uid, date, liker_uids, notified, created_at, "
      "updated_at) VALUES ($1, $2, $3, false, now(), now()) "
      "ON CONFLICT (author_uid, date) DO UPDATE SET liker_uids = CASE "
      "WHEN COALESCE(daily_like_summaries.liker_uids, '') = '' THEN EXCLUDED.liker_uids "
      "ELSE daily_like_summaries.liker_uids || ',' || EXCLUDED.liker_uids END, "
      "updated_at = now()",
      db::Args(author_uid, date, std::to_string(liker_uid)));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::vector<model::TrendPoint>> ReactionRepo::AggregateLikesByAuthor(
    std::int64_t user_id, const std::string& since) {
  // Counts the rows that exist now, so a like taken back disappears from the day it was given.
  auto rows = db_.Exec(
      posts::DailySeriesSql({"post_likes"}, "created_at"),
      db::Args(user_id, since));
  if (!rows) return Fail(rows.error());
  return posts::TrendPointsOf(*rows);
}

}  // namespace lv::reactions
