/*
 * Runs the SQL for members' energy balances, the energising log, the day's experience and the
 * community fund. Both repos hold a reference to a querier, and WithTx builds a twin bound to a
 * transaction, so the row locks taken through it last until that transaction ends. Balance changes
 * and ledger rows are separate calls, and the caller must issue both in one transaction to keep
 * them in step. The ledger listings go through PageOf, which joins a column list to a scanner by
 * position.
 */
#include "features/energy/energy_repo.h"

#include "db/locks.h"
#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"
#include "features/posts/trend_rows.h"

namespace lv::energy {
namespace {

// The order is a contract with ScanEnergyLog, which reads by index: a column inserted in the
// middle shifts the fields after it.
const std::string kEnergyLogColumns =
    "id, user_id, amount, type, related_type, related_id, description, operator_uid, " +
    db::MicrosOf("created_at");

model::EnergyLog ScanEnergyLog(const pqxx::row& r) {
  model::EnergyLog l;
  l.id = db::Int(r[0]);
  l.user_id = db::Int(r[1]);
  l.amount = db::Int(r[2]);
  l.type = db::Text(r[3]);
  l.related_type = db::Text(r[4]);
  l.related_id = db::Int(r[5]);
  l.description = db::Text(r[6]);
  // Kept optional so that a row without an operator differs from one with an id.
  l.operator_uid = db::OptInt(r[7]);
  l.created_at = db::TimeOr0(r[8]);
  return l;
}

// Here operator_uid comes before description, the reverse of the energy ledger, so the two
// scanners cannot be swapped.
const std::string kFundLogColumns =
    "id, amount, type, related_type, related_id, operator_uid, description, " +
    db::MicrosOf("created_at");

model::FundLog ScanFundLog(const pqxx::row& r) {
  model::FundLog l;
  l.id = db::Int(r[0]);
  l.amount = db::Int(r[1]);
  l.type = db::Text(r[2]);
  l.related_type = db::Text(r[3]);
  l.related_id = db::Int(r[4]);
  l.operator_uid = db::OptInt(r[5]);
  l.description = db::Text(r[6]);
  l.created_at = db::TimeOr0(r[7]);
  return l;
}

// Count, then one page newest first, of `table` under `where` (parameters
// $1.. in `params`).
template <class T, class Scan>
Result<LedgerPage<T>> PageOf(db::Querier& db, const std::string& columns, const char* table,
                             const std::string& where, db::Params params, std::int64_t offset,
                             std::int64_t limit, Scan scan) {
  LedgerPage<T> page;
  // `table` and `where` are spliced into the statement as text, so they must be fixed strings;
  // caller values travel in `params`.
  auto total = db.ExecOne(std::string("SELECT count(*) FROM ") + table + where, params);
  if (!total) return Fail(total.error());
  page.total = (*total)[0].as<std::int64_t>();
  // An empty ledger needs no second query; the page goes back with no items and a total of 0.
  if (page.total == 0) return page;
  // Numbered before the pushes below, while `params` holds just the filter's values: with two of
  // them, the limit is $3 and the offset $4. The push order must stay limit, then offset.
  std::string n = std::to_string(params.size() + 1);
  std::string m = std::to_string(params.size() + 2);
  params.push_back(db::ToParam(limit));
  params.push_back(db::ToParam(offset));
  // Rows written in one transaction share a created_at, because now() is the transaction's start.
  // The id breaks the tie; without it such rows could repeat or go missing between pages.
  auto rows = db.Exec("SELECT " + columns + " FROM " + table + where +
                          " ORDER BY created_at DESC, id DESC LIMIT $" + n + " OFFSET $" + m,
                      params);
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) page.items.push_back(scan(r));
  return page;
}

}  // namespace

// The new repo refers to `tx` without owning it, so it must not outlive the transaction.
std::unique_ptr<EnergyStore> EnergyRepo::WithTx(db::Querier& tx) {
  return std::make_unique<EnergyRepo>(tx);
}

Result<std::optional<EnergizedPost>> EnergyRepo::LockPost(std::int64_t post_id, TimePoint now) {
  // The publication test runs in SQL against the caller's `now`, not the database clock. A live
  // but unpublished post is still locked and returned, with `published` false; a deleted or absent
  // one yields nullopt.
  auto res = db_.Exec(
      "SELECT user_id, status = 'approved' AND (scheduled_at IS NULL OR scheduled_at <= $2) "
      "FROM posts WHERE id = $1 AND deleted_at IS NULL FOR UPDATE",
      db::Args(post_id, now));
  if (!res) return Fail(res.error());
  if (res->empty()) return std::optional<EnergizedPost>();
  return std::optional<EnergizedPost>(
      EnergizedPost{db::Int((*res)[0][0]), db::Bool((*res)[0][1], false)});
}

Result<std::map<std::int64_t, Member>> EnergyRepo::LockMembers(std::vector<std::int64_t> ids) {
  // Works in two steps: lock the rows, then read just the ids that were locked. It has to run
  // inside a transaction, or the locks would be gone before the read.
  auto locked = db::LockUsers(db_, std::move(ids));
  if (!locked) return Fail(locked.error());
  std::map<std::int64_t, Member> members;
  if (locked->empty()) return members;
  // The rows are ours until commit: what this reads stays true.
  auto rows = db_.Exec(
      "SELECT id, energy, role, deleted_at IS NULL FROM users WHERE id = ANY($1::bigint[])",
      db::Args(db::BigintArray(*locked)));
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) {
    // A soft-deleted member that was locked is included with `live` false, so callers that care
    // must test the flag. Ids without a row are simply absent from the map.
    members[db::Int(r[0])] = Member{db::Int(r[1]), db::Text(r[2]), db::Bool(r[3], true)};
  }
  return members;
}

Result<std::int64_t> EnergyRepo::GetEnergy(std::int64_t user_id) {
  auto row = db_.ExecOne("SELECT energy FROM users WHERE id = $1", db::Args(user_id));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

// Adds in the database instead of writing back a figure read earlier, so concurrent changes add
// up. A negative `delta` debits. There is no balance test here, and an id that matches no row
// still counts as success.
Result<void> EnergyRepo::AddEnergy(std::int64_t user_id, std::int64_t delta) {
  auto res =
      db_.Exec("UPDATE users SET energy = energy + $2 WHERE id = $1", db::Args(user_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> EnergyRepo::IncrPostEnergy(std::int64_t post_id, std::int64_t delta) {
  auto res =
      db_.Exec("UPDATE posts SET total_energy_received = total_energy_received + $2 WHERE id = $1",
               db::Args(post_id, delta));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::int64_t> EnergyRepo::SumUserPostEnergy(std::int64_t user_id, std::int64_t post_id) {
  // SUM over no rows is null; COALESCE turns that into 0 for a member who has not energised this
  // post yet.
  auto row = db_.ExecOne(
      "SELECT COALESCE(SUM(amount), 0) FROM post_energize_logs WHERE user_id = $1 AND post_id = $2",
      db::Args(user_id, post_id));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<void> EnergyRepo::CreateEnergizeLog(std::int64_t user_id, std::int64_t post_id,
                                           std::int64_t amount) {
  // SumUserPostEnergy adds up these rows, so the per-post limit depends on this insert being in
  // the same transaction as the debit.
  auto res = db_.Exec(
      "INSERT INTO post_energize_logs (user_id, post_id, amount, created_at) "
      "VALUES ($1, $2, $3, now())",
      db::Args(user_id, post_id, amount));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> EnergyRepo::CreateEnergyLog(const model::EnergyLog& log) {
  // The id and created_at in `log` are not used: the database stamps the row.
  auto res = db_.Exec(
      "INSERT INTO energy_logs (user_id, amount, type, related_type, related_id, description, "
      "operator_uid, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, now())",
      db::Args(log.user_id, log.amount, log.type, log.related_type, log.related_id, log.description,
               log.operator_uid));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::int64_t> EnergyRepo::GetDailyEnergizeExp(std::int64_t user_id,
                                                     const std::string& date) {
  auto res = db_.Exec(
      "SELECT exp_earned FROM daily_exp_summaries WHERE user_id = $1 AND date = $2::date LIMIT 1",
      db::Args(user_id, date));
  if (!res) return Fail(res.error());
  return res->empty() ? 0 : db::Int((*res)[0][0]);
}

Result<std::int64_t> EnergyRepo::AddDailyExp(std::int64_t user_id, const std::string& date,
                                             std::int64_t delta, std::int64_t cap) {
  // One upsert, so simultaneous additions do not overwrite each other. LEAST appears twice because
  // the day's first row needs the cap as much as later ones: with a cap of 50, 45 plus 10 stores
  // 50. ON CONFLICT relies on a unique index over (user_id, date).
  auto row = db_.ExecOne(
      "INSERT INTO daily_exp_summaries (user_id, date, exp_earned, created_at, updated_at) "
      "VALUES ($1, $2::date, LEAST($3::bigint, $4::bigint), now(), now()) "
      "ON CONFLICT (user_id, date) DO UPDATE SET exp_earned = "
      "LEAST(daily_exp_summaries.exp_earned + $3::bigint, $4::bigint), updated_at = now() "
      "RETURNING exp_earned",
      db::Args(user_id, date, delta, cap));
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<LedgerPage<model::EnergyLog>> EnergyRepo::ListEnergyLogsByUser(
    std::int64_t user_id, std::optional<TimePoint> since, std::int64_t offset, std::int64_t limit) {
  std::string where = " WHERE user_id = $1";
  db::Params params = db::Args(user_id);
  if (since) {
    where += " AND created_at >= $2";
    // Bound as $2, matching the clause above; PageOf then numbers the limit $3 and the offset $4.
    // Without `since` they are $2 and $3.
    params.push_back(db::ToParam(*since));
  }
  return PageOf<model::EnergyLog>(db_, kEnergyLogColumns, "energy_logs", where, params, offset,
                                  limit, ScanEnergyLog);
}

Result<LedgerPage<model::EnergyLog>> EnergyRepo::ListAllEnergyLogs(const std::string& type,
                                                                   std::int64_t offset,
                                                                   std::int64_t limit) {
  // No filter has to mean no WHERE clause, since comparing with an empty type would not select the
  // whole ledger.
  if (type.empty()) {
    return PageOf<model::EnergyLog>(db_, kEnergyLogColumns, "energy_logs", "", {}, offset, limit,
                                    ScanEnergyLog);
  }
  return PageOf<model::EnergyLog>(db_, kEnergyLogColumns, "energy_logs", " WHERE type = $1",
                                  db::Args(type), offset, limit, ScanEnergyLog);
}

std::unique_ptr<FundStore> FundRepo::WithTx(db::Querier& tx) {
  return std::make_unique<FundRepo>(tx);
}

Result<std::int64_t> FundRepo::GetBalance() {
  // Takes no lock, so the figure may be out of date once read. A decision to spend needs
  // LockAndGetBalance.
  auto row = db_.ExecOne("SELECT balance FROM community_funds WHERE id = 1");
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<std::int64_t> FundRepo::LockAndGetBalance() {
  // FOR UPDATE keeps other movements of the fund waiting until commit, so a balance check made on
  // this figure still holds when IncrBalance runs in the same transaction.
  auto row = db_.ExecOne("SELECT balance FROM community_funds WHERE id = 1 FOR UPDATE");
  if (!row) return Fail(row.error());
  return db::Int((*row)[0]);
}

Result<void> FundRepo::IncrBalance(std::int64_t delta) {
  // Positive `delta` pays into the fund, negative pays out. The matching ledger row is the
  // caller's job, through CreateLog.
  auto res =
      db_.Exec("UPDATE community_funds SET balance = balance + $1 WHERE id = 1", db::Args(delta));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> FundRepo::CreateLog(const model::FundLog& log) {
  auto res = db_.Exec(
      "INSERT INTO fund_logs (amount, type, related_type, related_id, operator_uid, description, "
      "created_at) VALUES ($1, $2, $3, $4, $5, $6, now())",
      db::Args(log.amount, log.type, log.related_type, log.related_id, log.operator_uid,
               log.description));
  if (!res) return Fail(res.error());
  return {};
}

Result<LedgerPage<model::FundLog>> FundRepo::ListLogs(const std::string& type, std::int64_t offset,
                                                      std::int64_t limit) {
  if (type.empty()) {
    return PageOf<model::FundLog>(db_, kFundLogColumns, "fund_logs", "", {}, offset, limit,
                                  ScanFundLog);
  }
  return PageOf<model::FundLog>(db_, kFundLogColumns, "fund_logs", " WHERE type = $1",
                                db::Args(type), offset, limit, ScanFundLog);
}

Result<std::vector<model::TrendPoint>> EnergyRepo::AggregateEnergyByAuthor(
    std::int64_t user_id, const std::string& since) {
  // The arguments must follow the placeholders of the generated query, author first and start day
  // second. The amounts summed are those in the energising log, which is what the energiser paid,
  // before the split between author and fund.
  auto rows = db_.Exec(
      posts::DailySeriesSql({"post_energize_logs"}, "created_at", "amount"),
      db::Args(user_id, since));
  if (!rows) return Fail(rows.error());
  return posts::TrendPointsOf(*rows);
}

}  // namespace lv::energy
