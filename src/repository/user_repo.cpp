/*
 * Loads one account by id for session checks, keeping a missing row apart from a failed query.
 */
#include "repository/user_repo.h"

#include "common/errors.h"
#include "db/querier.h"

namespace lv::repository {

Result<model::User> UserRepo::FindByIDForAuth(std::uint64_t id) {
  auto row = db_.ExecOne(
      "SELECT id, email, username, avatar, role, status, exp FROM users "
      "WHERE id = $1 AND deleted_at IS NULL",
      db::Args(id));
  if (!row) {
    if (row.error().Is(db::ErrNoRows)) return Fail(common::ErrUserNotFound);
    return Fail("查询用户失败", row.error());
  }
  const auto& r = *row;
  // Columns outside the SELECT keep the struct's defaults: follow_list_public reads true whatever
  // is stored, so this User is partial.
  model::User u;
  u.id = r[0].as<std::int64_t>();
  u.email = r[1].c_str();
  u.username = r[2].c_str();
  u.avatar = r[3].is_null() ? "" : r[3].c_str();
  u.role = r[4].c_str();
  u.status = r[5].c_str();
  u.exp = r[6].is_null() ? 0 : r[6].as<std::int64_t>();
  return u;
}

}  // namespace lv::repository
