/*
 * Stores profile submissions and moves them from pending to decided, with soft-deleted rows left
 * out of every read and update. Reads of whole rows share one column list and one scanner, which
 * must agree on positions. A reviewer's decision typically loads the row with a lock and then
 * writes through an update that still demands the pending status, so a submission is decided once.
 * Database errors come back wrapped in a message, apart from the missing row, which has its own
 * error.
 */
#include "features/audit/audit_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"

namespace lv::audit {

const Error ErrAuditNotFound("审核记录不存在");

namespace {

// The order is a contract with Scan, which reads by index: a column added in the middle shifts
// every later one. Times travel as whole microseconds since the epoch, so 1.5 seconds after it
// arrives as 1500000.
constexpr char kColumns[] =
    "id, (extract(epoch FROM created_at) * 1000000)::bigint, "
    "(extract(epoch FROM updated_at) * 1000000)::bigint, user_id, audit_type, new_value, status, "
    "reviewed_by, reviewer_name, reject_reason, charged_energy";

// Expects a row selected with kColumns. A NULL reviewer name or reject reason, as on a row still
// pending, leaves that field at its default.
model::AuditSubmission Scan(const pqxx::row& r) {
  model::AuditSubmission s;
  s.id = db::Int(r[0]);
  s.created_at = db::TimeOr0(r[1]);
  s.updated_at = db::TimeOr0(r[2]);
  s.user_id = db::Int(r[3]);
  s.audit_type = db::Text(r[4]);
  s.new_value = db::Text(r[5]);
  s.status = db::Text(r[6]);
  s.reviewed_by = db::OptInt(r[7]);
  if (!r[8].is_null()) s.reviewer_name = db::Text(r[8]);
  if (!r[9].is_null()) s.reject_reason = db::Text(r[9]);
  s.charged_energy = db::OptInt(r[10]);
  return s;
}

std::vector<model::AuditSubmission> ScanAll(const pqxx::result& rows) {
  std::vector<model::AuditSubmission> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(Scan(r));
  return out;
}

// The list filter: "$1 = '' OR ..." keeps one statement for every
// combination of filters.
constexpr char kListFilter[] =
    "deleted_at IS NULL AND ($1 = '' OR audit_type = $1) AND ($2 = '' OR status = $2)";

}  // namespace

// An absent charge is stored as 0, though the caller's object keeps it empty. On failure the
// submission is left unchanged.
Result<void> AuditRepo::Create(model::AuditSubmission& submission) {
  auto row = db_.ExecOne(
      "INSERT INTO audit_submissions (user_id, audit_type, new_value, status, charged_energy, "
      "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, now(), now()) RETURNING id, "
      "(extract(epoch FROM created_at) * 1000000)::bigint",
      db::Args(submission.user_id, submission.audit_type, submission.new_value,
               submission.status, submission.charged_energy.value_or(0)));
  if (!row) return Fail("创建审核记录失败", row.error());
  submission.id = db::Int((*row)[0]);
  submission.created_at = db::TimeOr0((*row)[1]);
  // Both columns were set by now() in a single statement, which gives them the same value, so only
  // one is returned.
  submission.updated_at = submission.created_at;
  return {};
}

// The lock taken by `for_update` lasts until the surrounding transaction ends; without an open
// transaction it is released as soon as the statement finishes.
Result<model::AuditSubmission> AuditRepo::FindByID(std::int64_t id, bool for_update) {
  auto row = db_.ExecOne(std::string("SELECT ") + kColumns +
                             " FROM audit_submissions WHERE id = $1 AND deleted_at IS NULL" +
                             (for_update ? " FOR UPDATE" : ""),
                         db::Args(id));
  if (!row) {
    // Separates "no such live row" from a failed query, so callers can answer the two differently.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrAuditNotFound);
    return Fail("查询审核记录失败", row.error());
  }
  return Scan(*row);
}

// The status test and the write are one statement, so no separate check can go stale. If two
// reviewers decide row 7, the first update affects 1 row and returns true; the second finds it no
// longer pending, affects 0 and returns false. A missing or soft-deleted id also gives false, not
// an error.
Result<bool> AuditRepo::Decide(const model::AuditSubmission& decided) {
  auto res = db_.Exec(
      "UPDATE audit_submissions SET status = $2, reviewed_by = $3, reviewer_name = $4, "
      "reject_reason = $5, updated_at = now() "
      "WHERE id = $1 AND status = 'pending' AND deleted_at IS NULL",
      db::Args(decided.id, decided.status, decided.reviewed_by, decided.reviewer_name,
               decided.reject_reason));
  if (!res) return Fail("更新审核记录失败", res.error());
  return res->affected_rows() > 0;
}

// Leaves the reviewer columns and the charged energy as they are. Having nothing pending counts as
// success.
Result<void> AuditRepo::RejectPending(std::int64_t user_id, const std::string& type,
                                      const std::string& reason) {
  auto res = db_.Exec(
      "UPDATE audit_submissions SET status = 'rejected', reject_reason = $3, updated_at = now() "
      "WHERE user_id = $1 AND audit_type = $2 AND status = 'pending' AND deleted_at IS NULL",
      db::Args(user_id, type, reason));
  if (!res) return Fail("更新审核记录失败", res.error());
  return {};
}

Result<AuditPage> AuditRepo::List(const std::string& type, const std::string& status,
                                  std::int64_t offset, std::int64_t limit) {
  auto count = db_.ExecOne(std::string("SELECT count(*) FROM audit_submissions WHERE ") +
                               kListFilter,
                           db::Args(type, status));
  if (!count) return Fail("查询审核记录失败", count.error());
  AuditPage page;
  page.total = db::Int((*count)[0]);
  // Spares the second query when nothing matches. An offset past the end still reports the real
  // total, with no items.
  if (page.total == 0) return page;
  // The filter already uses $1 and $2, hence $3 and $4 here. Ordering by id as well fixes the
  // order of rows created at the same instant, which could otherwise repeat or vanish between
  // pages. Offset 20 with limit 10 returns matches 21 to 30.
  auto rows = db_.Exec(std::string("SELECT ") + kColumns + " FROM audit_submissions WHERE " +
                           kListFilter + " ORDER BY created_at DESC, id DESC OFFSET $3 LIMIT $4",
                       db::Args(type, status, offset, limit));
  if (!rows) return Fail("查询审核记录失败", rows.error());
  page.items = ScanAll(*rows);
  return page;
}

// A member with nothing pending gets an empty list, not an error.
Result<std::vector<model::AuditSubmission>> AuditRepo::FindPendingByUserID(std::int64_t user_id) {
  auto rows = db_.Exec(std::string("SELECT ") + kColumns +
                           " FROM audit_submissions WHERE user_id = $1 AND status = 'pending' "
                           "AND deleted_at IS NULL ORDER BY id",
                       db::Args(user_id));
  if (!rows) return Fail("查询审核记录失败", rows.error());
  return ScanAll(*rows);
}

// The member's own pending row does not count, so submitting the same value again is no clash with
// oneself. Values are compared exactly as stored.
Result<bool> AuditRepo::ExistsPendingByTypeAndValue(const std::string& type,
                                                    const std::string& value,
                                                    std::int64_t excluded_uid) {
  auto row = db_.ExecOne(
      "SELECT EXISTS (SELECT 1 FROM audit_submissions WHERE audit_type = $1 AND new_value = $2 "
      "AND status = 'pending' AND user_id <> $3 AND deleted_at IS NULL)",
      db::Args(type, value, excluded_uid));
  // EXISTS yields a row even when nothing matches, so an error here means the query itself failed.
  if (!row) return Fail("查询审核记录失败", row.error());
  return (*row)[0].as<bool>();
}

}  // namespace lv::audit
