/*
 * Stores and reads announcements with SQL and turns rows into model objects. Deleting only stamps
 * deleted_at, and the reads, the update and the delete all filter on deleted_at IS NULL, so a
 * deleted row behaves as if it were absent. The reads share one column list, decoded by position
 * in Scan, and the list queries share one display order. Database failures are wrapped with a
 * message, kept apart from ErrAnnouncementNotFound.
 */
#include "features/announcements/announcement_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"

namespace lv::announcements {

const Error ErrAnnouncementNotFound("公告不存在");

namespace {

// Scan reads these by position, so adding or moving a column means changing its indexes too. Times
// are sent as whole microseconds since the Unix epoch: one second after it is 1000000. A NULL
// start_at or end_at stays NULL through the arithmetic, which is how an open window side survives.
constexpr char kColumns[] =
    "id, (extract(epoch FROM created_at) * 1000000)::bigint, "
    "(extract(epoch FROM updated_at) * 1000000)::bigint, title, content, type, is_active, "
    "(extract(epoch FROM start_at) * 1000000)::bigint, "
    "(extract(epoch FROM end_at) * 1000000)::bigint, sort";
// The id settles ties between rows with equal sort and creation time, so that pages cut by OFFSET
// have a fixed order.
constexpr char kDisplayOrder[] = " ORDER BY sort ASC, created_at DESC, id DESC";

model::Announcement Scan(const pqxx::row& r) {
  model::Announcement a;
  a.id = db::Int(r[0]);
  a.created_at = db::TimeOr0(r[1]);
  a.updated_at = db::TimeOr0(r[2]);
  a.title = db::Text(r[3]);
  a.content = db::Text(r[4]);
  a.type = db::Text(r[5]);
  a.is_active = db::Bool(r[6], true);
  a.start_at = db::OptMicros(r[7]);
  a.end_at = db::OptMicros(r[8]);
  a.sort = db::Int(r[9]);
  return a;
}

Result<std::vector<model::Announcement>> ScanAll(const Result<pqxx::result>& rows) {
  if (!rows) return Fail("查询公告失败", rows.error());
  std::vector<model::Announcement> out;
  out.reserve(rows->size());
  for (const auto& r : *rows) out.push_back(Scan(r));
  return out;
}

}  // namespace

Result<void> AnnouncementRepo::Create(model::Announcement& a) {
  auto row = db_.ExecOne(
      "INSERT INTO announcements (title, content, type, is_active, start_at, end_at, sort, "
      "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, now(), now()) RETURNING id, "
      "(extract(epoch FROM created_at) * 1000000)::bigint",
      db::Args(a.title, a.content, a.type, a.is_active, a.start_at, a.end_at, a.sort));
  if (!row) return Fail("创建公告失败", row.error());
  a.id = db::Int((*row)[0]);
  a.created_at = db::TimeOr0((*row)[1]);
  // In PostgreSQL now() is the transaction's start time, so both columns got the same value and
  // one returned time serves for both.
  a.updated_at = a.created_at;
  return {};
}

Result<void> AnnouncementRepo::Update(const model::Announcement& a) {
  auto res = db_.Exec(
      "UPDATE announcements SET title = $2, content = $3, type = $4, is_active = $5, "
      "start_at = $6, end_at = $7, sort = $8, updated_at = now() "
      "WHERE id = $1 AND deleted_at IS NULL",
      db::Args(a.id, a.title, a.content, a.type, a.is_active, a.start_at, a.end_at, a.sort));
  if (!res) return Fail("更新公告失败", res.error());
  // PostgreSQL counts a matched row even when its values do not change, so zero means the id is
  // unknown or deleted, not that the edit was a no-op.
  if (res->affected_rows() == 0) return Fail(ErrAnnouncementNotFound);
  return {};
}

Result<void> AnnouncementRepo::Delete(std::int64_t id) {
  auto res = db_.Exec(
      "UPDATE announcements SET deleted_at = now() WHERE id = $1 AND deleted_at IS NULL",
      db::Args(id));
  if (!res) return Fail("删除公告失败", res.error());
  // A second delete of the same id matches nothing: it reports not found and keeps the first
  // deletion time.
  if (res->affected_rows() == 0) return Fail(ErrAnnouncementNotFound);
  return {};
}

Result<model::Announcement> AnnouncementRepo::FindByID(std::int64_t id) {
  auto row = db_.ExecOne(std::string("SELECT ") + kColumns +
                             " FROM announcements WHERE id = $1 AND deleted_at IS NULL",
                         db::Args(id));
  if (!row) {
    // Only an empty result means not found; other errors stay query failures.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrAnnouncementNotFound);
    return Fail("查询公告失败", row.error());
  }
  return Scan(*row);
}

Result<AnnouncementPage> AnnouncementRepo::List(std::int64_t offset, std::int64_t limit) {
  auto count = db_.ExecOne("SELECT count(*) FROM announcements WHERE deleted_at IS NULL");
  if (!count) return Fail("查询公告失败", count.error());
  AnnouncementPage page;
  // Counts all live rows, not just this page, so an offset past the end gives an empty list with
  // the full total.
  page.total = db::Int((*count)[0]);
  // LIMIT NULL is no limit.
  std::optional<std::int64_t> bound;
  // Zero is still a bound and returns no rows; only a negative limit leaves it empty.
  if (limit >= 0) bound = limit;
  auto rows = db_.Exec(std::string("SELECT ") + kColumns +
                           " FROM announcements WHERE deleted_at IS NULL" + kDisplayOrder +
                           " OFFSET $1 LIMIT $2",
                       db::Args(std::max<std::int64_t>(offset, 0), bound));
  auto list = ScanAll(rows);
  if (!list) return Fail(list.error());
  page.list = std::move(*list);
  return page;
}

// Both ends are inclusive and a NULL end is open: a window from 10:00 to 12:00 still matches at
// exactly 12:00.
Result<std::vector<model::Announcement>> AnnouncementRepo::ListActive(TimePoint now) {
  return ScanAll(db_.Exec(std::string("SELECT ") + kColumns +
                              " FROM announcements WHERE deleted_at IS NULL AND is_active = true "
                              "AND (start_at IS NULL OR start_at <= $1) "
                              "AND (end_at IS NULL OR end_at >= $1)" +
                              kDisplayOrder,
                          db::Args(now)));
}

// Leaves the window untested so that the result stays usable while time passes; ActiveForHome
// applies the window itself.
Result<std::vector<model::Announcement>> AnnouncementRepo::ListSwitchedOn() {
  return ScanAll(db_.Exec(std::string("SELECT ") + kColumns +
                          " FROM announcements WHERE deleted_at IS NULL AND is_active = true" +
                          kDisplayOrder));
}

}  // namespace lv::announcements
