/*
 * Reads and writes the users table, turning rows into model::User and database errors into the
 * account errors that callers act on. Single-row reads go through OneUser and mostly ScanUser, and
 * updates of the profile columns go through WriteLiveRow, so a missing row becomes ErrUserNotFound
 * in both. A row counts as live while deleted_at is NULL, whatever its status says; each query
 * states for itself whether it is limited to live rows. No method begins a transaction, so a check
 * such as ExistsByUsername followed by a write can still lose a race, and the unique violation
 * mapped in the write decides.
 */
#include "features/accounts/user_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"
#include "features/accounts/account_errors.h"

namespace lv::accounts {
namespace {

// Every column of `users`, times as whole microseconds since the epoch so
// they convert without parsing text.
constexpr char kUserColumns[] =
    "id, (extract(epoch FROM created_at) * 1000000)::bigint, "
    "(extract(epoch FROM updated_at) * 1000000)::bigint, "
    "(extract(epoch FROM deleted_at) * 1000000)::bigint, email, password_hash, username, "
    "avatar, bio, role, status, exp, energy, followers_count, following_count, "
    "follow_list_public, follower_list_public, notify_prefs, reg_ip, last_login_ip, "
    "(extract(epoch FROM last_login_at) * 1000000)::bigint, delete_reason, "
    "(extract(epoch FROM credentials_changed_at) * 1000000)::bigint";

// Reads by position, so the indexes 0 to 22 must follow the order of kUserColumns: a column
// inserted in the middle there shifts every index after it. Queries with another column list, such
// as FindByIDForAuth, cannot use it.
model::User ScanUser(const pqxx::row& r) {
  model::User u;
  u.id = r[0].as<std::int64_t>();
  // A NULL time leaves the member at its default, while deleted_at below keeps the NULL itself,
  // since its absence is what marks a live row.
  if (!r[1].is_null()) u.created_at = db::FromMicros(r[1]);
  if (!r[2].is_null()) u.updated_at = db::FromMicros(r[2]);
  u.deleted_at = db::OptMicros(r[3]);
  u.email = db::Text(r[4]);
  u.password_hash = db::Text(r[5]);
  u.username = db::Text(r[6]);
  u.avatar = db::Text(r[7]);
  u.bio = db::Text(r[8]);
  u.role = db::Text(r[9]);
  u.status = db::Text(r[10]);
  u.exp = db::Int(r[11]);
  u.energy = db::Int(r[12]);
  u.followers_count = db::Int(r[13]);
  u.following_count = db::Int(r[14]);
  u.follow_list_public = db::Bool(r[15], true);
  u.follower_list_public = db::Bool(r[16], true);
  u.notify_prefs = db::Text(r[17]);
  u.reg_ip = db::Text(r[18]);
  u.last_login_ip = db::Text(r[19]);
  u.last_login_at = db::OptMicros(r[20]);
  u.delete_reason = db::Text(r[21]);
  u.credentials_changed_at = db::OptMicros(r[22]);
  return u;
}

// SELECT EXISTS yields one row whether or not there is a match, so an error here means that the
// query failed, never that the value is absent.
Result<bool> Exists(db::Querier& db, const std::string& sql, const std::string& value) {
  auto row = db.ExecOne(sql, db::Args(value));
  if (!row) return Fail("查询用户失败", row.error());
  return (*row)[0].as<bool>();
}

// The one user row `sql` selects, or ErrUserNotFound.
Result<pqxx::row> OneUser(db::Querier& db, const std::string& sql, const db::Params& params) {
  auto row = db.ExecOne(sql, params);
  if (!row) {
    // Only the empty result becomes ErrUserNotFound; other failures keep their cause, so an outage
    // is not mistaken for an unknown account.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrUserNotFound);
    return Fail("查询用户失败", row.error());
  }
  return row;
}

// Runs a column write of the live row; no row is ErrUserNotFound and a
// user name another row holds is ErrUsernameTaken.
Result<void> WriteLiveRow(db::Querier& db, const std::string& sql, const db::Params& params,
                          const char* failure) {
  auto res = db.Exec(sql, params);
  if (!res) {
    // Every unique violation is reported as a taken name, so a statement that could collide on the
    // e-mail must not go through here; RestoreDeleted and SetStatus do their own mapping.
    if (res.error().Is(db::ErrUniqueViolation)) return Fail(ErrUsernameTaken);
    return Fail(failure, res.error());
  }
  // PostgreSQL counts matched rows, not changed ones, so writing the value already stored still
  // gives 1. Zero means the WHERE clause matched nothing; the statement passed in must carry the
  // deleted_at filter itself.
  if (res->affected_rows() == 0) return Fail(ErrUserNotFound);
  return {};
}

}  // namespace

// Fills only the eight columns selected here. The password hash, bio, counters and the rest stay
// at their defaults, so the result must not be taken for a full row or written back as one.
Result<model::User> UserRepo::FindByIDForAuth(std::uint64_t id) {
  auto row = OneUser(db_,
                     "SELECT id, email, username, avatar, role, status, exp, "
                     "(extract(epoch FROM credentials_changed_at) * 1000000)::bigint FROM users "
                     "WHERE id = $1 AND deleted_at IS NULL",
                     db::Args(id));
  if (!row) return Fail(row.error());
  const auto& r = *row;
  model::User u;
  u.id = r[0].as<std::int64_t>();
  u.email = r[1].c_str();
  u.username = r[2].c_str();
  u.avatar = r[3].is_null() ? "" : r[3].c_str();
  u.role = r[4].c_str();
  u.status = r[5].c_str();
  u.exp = r[6].is_null() ? 0 : r[6].as<std::int64_t>();
  u.credentials_changed_at = db::OptMicros(r[7]);
  return u;
}

// GREATEST ignores NULL in PostgreSQL, so the first call simply stores the time. With 12:00:05
// stored, a call with 12:00:03 changes nothing. Deleted rows are updated too, and an unknown id
// counts as success because the affected rows are not checked.
Result<void> UserRepo::RevokeSessionsBefore(std::uint64_t id, TimePoint at) {
  // Never moves back: of two changes at once, the later time stands.
  auto res = db_.Exec(
      "UPDATE users SET credentials_changed_at = GREATEST(credentials_changed_at, $2) "
      "WHERE id = $1",
      db::Args(id, at));
  if (!res) return Fail("记录会话失效时间失败", res.error());
  return {};
}

// Deleted rows count as well, so a name stays taken after its account is gone, unlike an e-mail
// address in ExistsByEmail.
Result<bool> UserRepo::ExistsByUsername(const std::string& username) {
  return Exists(db_, "SELECT EXISTS (SELECT 1 FROM users WHERE username = $1)", username);
}

Result<bool> UserRepo::ExistsByEmail(const std::string& email) {
  return Exists(
      db_,
      "SELECT EXISTS (SELECT 1 FROM users WHERE lower(email) = lower($1) AND deleted_at IS NULL)",
      email);
}

Result<model::User> UserRepo::FindByID(std::int64_t id) {
  auto row = OneUser(
      db_,
      std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1 AND deleted_at IS NULL",
      db::Args(id));
  if (!row) return Fail(row.error());
  return ScanUser(*row);
}

// False sorts before true, so a live row comes first, then the lowest id. With deleted rows 3 and
// 7 and live row 9 for one address the result is 9; without row 9 it is 3. The caller must look at
// status and deleted_at itself.
Result<model::User> UserRepo::FindByEmailUnscoped(const std::string& email) {
  auto row = OneUser(db_,
                     std::string("SELECT ") + kUserColumns +
                         " FROM users WHERE lower(email) = lower($1) "
                         "ORDER BY deleted_at IS NOT NULL, id LIMIT 1",
                     db::Args(email));
  if (!row) return Fail(row.error());
  return ScanUser(*row);
}

// Stores only the six members named in the insert and the given time; others set in the argument
// are ignored. The returned user is read back from the new row, so it carries the generated id and
// the column defaults.
Result<model::User> UserRepo::Create(const model::User& user, TimePoint now) {
  // A live account with the e-mail makes the insert a no-op (no row back);
  // the only other unique index on users is the username's.
  auto res = db_.Exec(
      std::string("INSERT INTO users (email, password_hash, username, role, status, reg_ip, "
                  "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $7) "
                  "ON CONFLICT (email) WHERE deleted_at IS NULL DO NOTHING RETURNING ") +
          kUserColumns,
      db::Args(user.email, user.password_hash, user.username, user.role, user.status, user.reg_ip,
               now));
  if (!res) {
    if (res.error().Is(db::ErrUniqueViolation)) return Fail(ErrUsernameTaken);
    return Fail("创建用户失败", res.error());
  }
  // The statement succeeded but returned no row, which is how DO NOTHING shows that the e-mail was
  // held.
  if (res->empty()) return Fail(ErrEmailExists);
  return ScanUser((*res)[0]);
}

Result<void> UserRepo::UpdateLoginInfo(std::int64_t id, const std::string& ip, TimePoint at) {
  auto res = db_.Exec(
      "UPDATE users SET last_login_ip = $2, last_login_at = $3, updated_at = $3 "
      "WHERE id = $1 AND deleted_at IS NULL",
      db::Args(id, ip, at));
  if (!res) return Fail("更新登录信息失败", res.error());
  if (res->affected_rows() == 0) return Fail(ErrUserNotFound);
  return {};
}

// The status test sits in the UPDATE itself, so of two restores at once only one matches and the
// other gets ErrUserNotFound, as does an account in any other state. The delete_reason is left as
// it was.
Result<void> UserRepo::RestoreDeleted(std::int64_t id, const std::string& ip, TimePoint at) {
  auto res = db_.Exec(
      "UPDATE users SET status = 'active', deleted_at = NULL, last_login_ip = $2, "
      "last_login_at = $3, updated_at = $3 WHERE id = $1 AND status = 'deleted'",
      db::Args(id, ip, at));
  if (!res) {
    // Restoring changes no username; only a live account that took the
    // e-mail meanwhile can collide.
    if (res.error().Is(db::ErrUniqueViolation)) return Fail(ErrEmailExists);
    return Fail("恢复账号失败", res.error());
  }
  if (res->affected_rows() == 0) return Fail(ErrUserNotFound);
  return {};
}

// Keeping the current username is no collision, as a row does not conflict with itself in the
// unique index.
Result<void> UserRepo::UpdateProfile(std::int64_t id, const std::string& username,
                                     const std::string& bio) {
  return WriteLiveRow(db_,
                      "UPDATE users SET username = $2, bio = $3, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, username, bio), "更新个人资料失败");
}

Result<void> UserRepo::UpdateUsername(std::int64_t id, const std::string& username) {
  return WriteLiveRow(db_,
                      "UPDATE users SET username = $2, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, username), "更新用户名失败");
}

Result<void> UserRepo::UpdateBio(std::int64_t id, const std::string& bio) {
  return WriteLiveRow(db_,
                      "UPDATE users SET bio = $2, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, bio), "更新个性签名失败");
}

Result<void> UserRepo::UpdateAvatar(std::int64_t id, const std::string& url) {
  return WriteLiveRow(db_,
                      "UPDATE users SET avatar = $2, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, url), "更新头像失败");
}

// Leaves credentials_changed_at alone; RevokeSessionsBefore is the separate step that moves it.
Result<void> UserRepo::UpdatePasswordHash(std::int64_t id, const std::string& hash) {
  return WriteLiveRow(db_,
                      "UPDATE users SET password_hash = $2, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, hash), "更新密码失败");
}

// Changes the status but not deleted_at, so the row stays live: FindByID still returns it and its
// e-mail still counts as taken in ExistsByEmail. A repeated call succeeds and overwrites the
// reason.
Result<void> UserRepo::MarkSelfDeleted(std::int64_t id, const std::string& reason) {
  return WriteLiveRow(db_,
                      "UPDATE users SET status = 'deleted', delete_reason = $2, updated_at = now() "
                      "WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id, reason), "注销账号失败");
}

Result<model::User> UserRepo::FindByIDUnscoped(std::int64_t id) {
  auto row = OneUser(db_, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = $1",
                     db::Args(id));
  if (!row) return Fail(row.error());
  return ScanUser(*row);
}

// Leaves out the row `id`, so an account's own address does not count as a conflict.
Result<bool> UserRepo::ExistsByEmailExclude(const std::string& email, std::int64_t id) {
  auto row = db_.ExecOne(
      "SELECT EXISTS (SELECT 1 FROM users WHERE lower(email) = lower($1) AND id <> $2 "
      "AND deleted_at IS NULL)",
      db::Args(email, id));
  if (!row) return Fail("查询用户失败", row.error());
  return (*row)[0].as<bool>();
}

Result<void> UserRepo::SetStatus(std::int64_t id, const std::string& status, DeletionMark mark) {
  // The choice is one of three fixed SQL fragments, never caller text, so joining it into the
  // statement is no injection risk. The last one assigns the column to itself and so keeps the
  // present value.
  const char* deleted_at = mark == DeletionMark::kSet     ? "now()"
                           : mark == DeletionMark::kClear ? "NULL"
                                                          : "deleted_at";
  auto res = db_.Exec(std::string("UPDATE users SET status = $2, deleted_at = ") + deleted_at +
                          ", updated_at = now() WHERE id = $1",
                      db::Args(id, status));
  if (!res) {
    // Clearing deleted_at brings the row back under the unique index on live e-mails, where
    // another account may hold the address by now.
    if (res.error().Is(db::ErrUniqueViolation)) return Fail(ErrEmailExists);
    return Fail("更新用户状态失败", res.error());
  }
  if (res->affected_rows() == 0) return Fail(ErrUserNotFound);
  return {};
}

Result<UserPage> UserRepo::SearchUsers(const std::string& keyword, const std::string& role,
                                       const std::string& status, std::int64_t offset,
                                       std::int64_t limit) {
  // One statement for every combination of filters; the keyword is data
  // for LIKE, its wildcards escaped.
  const std::string where =
      " WHERE ($1 = '' OR email LIKE $4 OR username LIKE $4) AND ($2 = '' OR role = $2) "
      "AND ($3 = '' OR status = $3)";
  const std::string pattern = db::ContainsPattern(keyword);
  // Shares `where` and parameters $1 to $4 with the page query below, so the total and the rows
  // follow the same filters. Deleted rows are included. As two statements, they can disagree if a
  // user is added in between.
  auto count = db_.ExecOne("SELECT count(*) FROM users" + where,
                           db::Args(keyword, role, status, pattern));
  if (!count) return Fail("查询用户失败", count.error());
  UserPage page;
  page.total = db::Int((*count)[0]);
  if (page.total == 0 || limit == 0) return page;  // a count only
  // The order by id keeps pages stable: offset 40 with limit 20 gives matches 41 to 60. An offset
  // past the end gives no users but still the full total.
  auto rows = db_.Exec(std::string("SELECT ") + kUserColumns + " FROM users" + where +
                           " ORDER BY id OFFSET $5 LIMIT $6",
                       db::Args(keyword, role, status, pattern, offset, limit));
  if (!rows) return Fail("查询用户失败", rows.error());
  for (const auto& r : *rows) page.users.push_back(ScanUser(r));
  return page;
}

}  // namespace lv::accounts
