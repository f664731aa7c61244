/*
 * Reads and writes follow rows and the follow counters stored on users, with each query going
 * through the one Querier the object was built with. The row changes and the counter changes are
 * separate calls: Create and Delete report whether a row really changed, and nothing here adjusts
 * a counter by itself. The two locks last until commit, so a caller that needs them has to work
 * through the store returned by WithTx. Both follower lists share List, which swaps the two id
 * columns according to direction.
 */
#include "features/follows/follow_repo.h"

#include <string>

#include "db/locks.h"
#include "db/querier.h"
#include "db/row_scan.h"

namespace lv::follows {

// Column names below are this file's own constants, never outside input.

std::unique_ptr<FollowStore> FollowRepo::WithTx(db::Querier& tx) {
  return std::make_unique<FollowRepo>(tx);
}

// The key keeps the direction: 3 following 8 locks "follow:3:8", while 8 following 3 locks
// "follow:8:3", so the two do not wait for each other here. LockMembers covers the user rows they
// share.
Result<void> FollowRepo::LockPair(std::int64_t follower_id, std::int64_t followee_id) {
  return db::LockUntilCommit(
      db_, "follow:" + std::to_string(follower_id) + ":" + std::to_string(followee_id));
}

Result<void> FollowRepo::LockMembers(std::int64_t a, std::int64_t b) {
  auto locked = db::LockUsers(db_, {a, b});
  if (!locked) return Fail(locked.error());
  return {};
}

Result<bool> FollowRepo::Exists(std::int64_t follower_id, std::int64_t followee_id) {
  auto res = db_.Exec("SELECT 1 FROM user_follows WHERE follower_id = $1 AND followee_id = $2",
                      db::Args(follower_id, followee_id));
  if (!res) return Fail(res.error());
  return !res->empty();
}

// An existing pair is not an error: the conflict clause inserts nothing, zero rows are affected
// and the result is false. A caller should raise the counters only on true, or a repeated follow
// would be counted twice.
Result<bool> FollowRepo::Create(std::int64_t follower_id, std::int64_t followee_id) {
  auto res = db_.Exec(
      "INSERT INTO user_follows (follower_id, followee_id, created_at) VALUES ($1, $2, now()) "
      "ON CONFLICT (follower_id, followee_id) DO NOTHING",
      db::Args(follower_id, followee_id));
  if (!res) return Fail(res.error());
  return res->affected_rows() > 0;
}

Result<bool> FollowRepo::Delete(std::int64_t follower_id, std::int64_t followee_id) {
  auto res = db_.Exec("DELETE FROM user_follows WHERE follower_id = $1 AND followee_id = $2",
                      db::Args(follower_id, followee_id));
  if (!res) return Fail(res.error());
  // False means there was no such follow, in which case the counters must stay as they are.
  return res->affected_rows() > 0;
}

// The addition happens inside the UPDATE, so concurrent changes are not lost as they could be with
// a separate read and write. An id without a row updates nothing and still succeeds.
Result<void> FollowRepo::IncrFollowersCount(std::int64_t user_id, int delta) {
  auto res = db_.Exec("UPDATE users SET followers_count = followers_count + $2 WHERE id = $1",
                      db::Args(user_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> FollowRepo::IncrFollowingCount(std::int64_t user_id, int delta) {
  auto res = db_.Exec("UPDATE users SET following_count = following_count + $2 WHERE id = $1",
                      db::Args(user_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

// A column name cannot be a bound parameter, so it is joined into the SQL text; pass only the
// fixed names used in this class. The user id stays bound.
Result<std::int64_t> FollowRepo::CountWhere(const char* column, std::int64_t user_id) {
  auto row = db_.ExecOne(std::string("SELECT count(*) FROM user_follows WHERE ") + column + " = $1",
                         db::Args(user_id));
  if (!row) return Fail(row.error());
  return (*row)[0].as<std::int64_t>();
}

Result<std::int64_t> FollowRepo::CountFollowers(std::int64_t user_id) {
  return CountWhere("followee_id", user_id);
}

Result<std::int64_t> FollowRepo::CountFollowing(std::int64_t user_id) {
  return CountWhere("follower_id", user_id);
}

Result<FollowPage> FollowRepo::List(bool followers, std::int64_t user_id, std::int64_t offset,
                                    std::int64_t limit) {
  // Followers: the rows naming user_id as followee, joined to the follower.
  const char* mine = followers ? "followee_id" : "follower_id";
  // For followers of member 5 the query filters on followee_id = 5 and joins users on follower_id;
  // for the following list the two swap.
  const char* other = followers ? "follower_id" : "followee_id";
  FollowPage page;
  auto total = CountWhere(mine, user_id);
  if (!total) return Fail(total.error());
  page.total = *total;
  // Skips the join when there is nothing to list. An offset past the end still returns the total,
  // with no items.
  if (page.total == 0) return page;
  // The second sort key settles the order of follows with equal times, so rows do not shift
  // between pages for that reason. The limit is $2 and the offset $3, the reverse of this method's
  // parameter order.
  auto rows =
      db_.Exec(std::string("SELECT f.follower_id, f.followee_id, ") + db::MicrosOf("f.created_at") +
                   ", u.username, u.avatar, u.bio FROM user_follows f "
                   "INNER JOIN users u ON u.id = f." +
                   other + " WHERE f." + mine + " = $1 ORDER BY f.created_at DESC, f." + other +
                   " DESC LIMIT $2 OFFSET $3",
               db::Args(user_id, limit, offset));
  if (!rows) return Fail(rows.error());
  // Columns are read by position, so this loop must change together with the SELECT list. Only the
  // other member's profile fields are filled.
  for (const auto& r : *rows) {
    model::UserFollow f;
    f.follower_id = db::Int(r[0]);
    f.followee_id = db::Int(r[1]);
    f.created_at = db::TimeOr0(r[2]);
    (followers ? f.follower_username : f.followee_username) = db::Text(r[3]);
    (followers ? f.follower_avatar : f.followee_avatar) = db::Text(r[4]);
    (followers ? f.follower_bio : f.followee_bio) = db::Text(r[5]);
    page.items.push_back(std::move(f));
  }
  return page;
}

Result<FollowPage> FollowRepo::ListFollowers(std::int64_t user_id, std::int64_t offset,
                                             std::int64_t limit) {
  return List(true, user_id, offset, limit);
}

Result<FollowPage> FollowRepo::ListFollowing(std::int64_t user_id, std::int64_t offset,
                                             std::int64_t limit) {
  return List(false, user_id, offset, limit);
}

Result<ListSwitches> FollowRepo::GetListSwitches(std::int64_t user_id) {
  auto row = db_.ExecOne("SELECT follow_list_public, follower_list_public FROM users WHERE id = $1",
                         db::Args(user_id));
  if (!row) return Fail(row.error());
  // The values are positional: follow_list_public goes to following_public and
  // follower_list_public to followers_public. A NULL switch counts as public.
  return ListSwitches{db::Bool((*row)[0], true), db::Bool((*row)[1], true)};
}

Result<bool> FollowRepo::IsLiveUser(std::int64_t user_id) {
  auto res =
      db_.Exec("SELECT 1 FROM users WHERE id = $1 AND deleted_at IS NULL", db::Args(user_id));
  if (!res) return Fail(res.error());
  return !res->empty();
}

// Reads the stored counter, whereas CountFollowers counts the follow rows themselves.
Result<std::int64_t> FollowRepo::GetFollowersCount(std::int64_t user_id) {
  auto row = db_.ExecOne("SELECT followers_count FROM users WHERE id = $1", db::Args(user_id));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

}  // namespace lv::follows
