/*
 * Runs the SQL behind experience, daily check-ins and one-time tasks. Each method issues a single
 * statement on the querier it was built with, and WithTx gives a second repo bound to a
 * transaction, so that several writes can commit together. Both insert methods report through the
 * affected row count whether this call made the row.
 */
#include "features/levels/level_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"

namespace lv::levels {

std::unique_ptr<LevelStore> LevelRepo::WithTx(db::Querier& tx) {
  return std::make_unique<LevelRepo>(tx);
}

Result<MemberDay> LevelRepo::ReadDay(std::int64_t user_id, const std::string& date) {
  // Experience, energy and the day's check-in come from one statement, so the three values belong
  // to the same snapshot.
  auto row = db_.ExecOne(
      "SELECT u.exp, u.energy, EXISTS (SELECT 1 FROM user_check_ins c WHERE c.user_id = u.id "
      "AND c.date = $2::date) FROM users u WHERE u.id = $1",
      db::Args(user_id, date));
  if (!row) return Fail(row.error());
  return MemberDay{db::Int((*row)[0]), db::Int((*row)[1]), db::Bool((*row)[2], false)};
}

Result<std::int64_t> LevelRepo::AddExp(std::int64_t user_id, std::int64_t delta) {
  // The database does the addition, so concurrent awards add up. RETURNING gives the total right
  // after this one: 40 with a delta of 5 returns 45.
  auto row = db_.ExecOne("UPDATE users SET exp = exp + $2 WHERE id = $1 RETURNING exp",
                         db::Args(user_id, delta));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<bool> LevelRepo::CreateCheckIn(std::int64_t user_id, const std::string& date) {
  auto res = db_.Exec(
      "INSERT INTO user_check_ins (user_id, date, created_at, updated_at) "
      "VALUES ($1, $2::date, now(), now()) ON CONFLICT (user_id, date) DO NOTHING",
      db::Args(user_id, date));
  // A duplicate day is not an error here: ON CONFLICT leaves zero affected rows, which becomes
  // false.
  if (!res) return Fail(res.error());
  return res->affected_rows() > 0;
}

Result<bool> LevelRepo::CreateTask(std::int64_t user_id, const std::string& task_type) {
  auto res = db_.Exec(
      "INSERT INTO user_tasks (user_id, task_type, created_at, updated_at) "
      "VALUES ($1, $2, now(), now()) ON CONFLICT (user_id, task_type) DO NOTHING",
      db::Args(user_id, task_type));
  if (!res) return Fail(res.error());
  return res->affected_rows() > 0;
}

Result<bool> LevelRepo::HasTask(std::int64_t user_id, const std::string& task_type) {
  auto res = db_.Exec("SELECT 1 FROM user_tasks WHERE user_id = $1 AND task_type = $2",
                      db::Args(user_id, task_type));
  if (!res) return Fail(res.error());
  return !res->empty();
}

}  // namespace lv::levels
