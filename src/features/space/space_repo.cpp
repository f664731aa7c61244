/*
 * Runs the space feature's own SQL. Both reads use the same approved and not deleted filter, so
 * the count and the totals cover the same posts; change them together.
 */
#include "features/space/space_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"

namespace lv::space {

Result<std::int64_t> SpaceRepo::CountUserPosts(std::int64_t uid) {
  auto row = db_.ExecOne(
      "SELECT count(*) FROM posts WHERE user_id = $1 AND status = 'approved' AND "
      "deleted_at IS NULL",
      db::Args(uid));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<SpaceStats> SpaceRepo::GetUserStats(std::int64_t uid) {
  // SUM over no rows is NULL, so COALESCE gives a member without posts zeros.
  auto row = db_.ExecOne(
      "SELECT COALESCE(SUM(likes_count), 0), COALESCE(SUM(favorites_count), 0), "
      "COALESCE(SUM(views_count), 0) FROM posts WHERE user_id = $1 AND status = 'approved' "
      "AND deleted_at IS NULL",
      db::Args(uid));
  if (!row) return Fail(row.error());
  // Filled by position: the column order must match the fields of SpaceStats.
  return SpaceStats{db::Int((*row)[0]), db::Int((*row)[1]), db::Int((*row)[2])};
}

// Succeeds even when no row matches, so callers check the member first.
Result<void> SpaceRepo::SetFollowListPublic(std::int64_t uid, bool value) {
  auto res = db_.Exec(
      "UPDATE users SET follow_list_public = $2, updated_at = now() WHERE id = $1 "
      "AND deleted_at IS NULL",
      db::Args(uid, value));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> SpaceRepo::SetFollowerListPublic(std::int64_t uid, bool value) {
  auto res = db_.Exec(
      "UPDATE users SET follower_list_public = $2, updated_at = now() WHERE id = $1 "
      "AND deleted_at IS NULL",
      db::Args(uid, value));
  if (!res) return Fail(res.error());
  return {};
}

}  // namespace lv::space
