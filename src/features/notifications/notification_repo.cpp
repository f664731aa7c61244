/*
 * Stores and reads members' notifications, claims daily like summaries, and reads or writes the
 * notification preferences kept on the user row. List and the two counts build their SQL from the
 * same type filter, so a page and its total follow the same rule. The condition text and the
 * parameter list are built by two helpers that must agree, because the placeholders are numbered
 * by position. WithTx gives the same operations on a transaction.
 */
#include "features/notifications/notification_repo.h"

#include <algorithm>

#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"

namespace lv::notifications {
namespace {

// ScanNotification reads these columns by index, 0 for id up to 9 for comment_id, so a column
// added or moved here has to be matched there.
const std::string kColumns = "id, " + db::MicrosOf("created_at") + ", " +
                             db::MicrosOf("updated_at") + ", user_id, notify_type, title, " +
                             "content, is_read, related_id, comment_id";

model::Notification ScanNotification(const pqxx::row& r) {
  model::Notification n;
  n.id = r[0].as<std::int64_t>();
  n.created_at = db::TimeOr0(r[1]);
  n.updated_at = db::TimeOr0(r[2]);
  n.user_id = db::Int(r[3]);
  n.notify_type = db::Text(r[4]);
  n.title = db::Text(r[5]);
  n.content = db::Text(r[6]);
  n.is_read = db::Bool(r[7], false);
  // These two may be absent, and OptInt keeps that apart from a real id of 0.
  n.related_id = db::OptInt(r[8]);
  n.comment_id = db::OptInt(r[9]);
  return n;
}

// The condition on notify_type for parameter $2; empty when the filter lets
// every type through.
std::string TypeCondition(const TypeFilter& filter) {
  // With kOnly an empty type list still yields a condition, and it matches no rows. An empty list
  // in the other mode means nothing is excluded, so the condition is dropped.
  if (filter.mode == TypeFilter::Mode::kOnly) return " AND notify_type = ANY($2::text[])";
  if (filter.types.empty()) return "";
  return " AND NOT (notify_type = ANY($2::text[]))";
}

db::Params FilterArgs(std::int64_t user_id, const TypeFilter& filter) {
  db::Params params = db::Args(user_id);
  // The array is bound only when the condition text mentions $2; an extra parameter would not
  // match the statement and PostgreSQL would reject it.
  if (!TypeCondition(filter).empty()) params.push_back(db::TextArray(filter.types));
  return params;
}

}  // namespace

std::unique_ptr<NotificationStore> NotificationRepo::WithTx(db::Querier& tx) {
  return std::make_unique<NotificationRepo>(tx);
}

Result<void> NotificationRepo::Create(const model::Notification& n) {
  auto res = db_.Exec(
      "INSERT INTO notifications (user_id, notify_type, title, content, is_read, related_id, "
      "comment_id, created_at, updated_at) VALUES ($1, $2, $3, $4, false, $5, $6, now(), now())",
      db::Args(n.user_id, n.notify_type, n.title, n.content, n.related_id, n.comment_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::vector<model::Notification>> NotificationRepo::List(std::int64_t user_id,
                                                                const TypeFilter& filter,
                                                                std::int64_t offset,
                                                                std::int64_t limit) {
  db::Params params = FilterArgs(user_id, filter);
  // The placeholder numbers depend on the filter. With a type condition two parameters are already
  // bound, so limit is $3 and offset $4; without one they are $2 and $3. The two pushes below must
  // keep that order.
  std::string n = std::to_string(params.size() + 1);
  std::string m = std::to_string(params.size() + 2);
  params.push_back(db::ToParam(limit));
  params.push_back(db::ToParam(offset));
  // The id breaks ties between equal creation times, so that rows do not swap places between one
  // page and the next.
  auto rows = db_.Exec("SELECT " + kColumns +
                           " FROM notifications WHERE user_id = $1 AND deleted_at IS NULL" +
                           TypeCondition(filter) + " ORDER BY created_at DESC, id DESC LIMIT $" +
                           n + " OFFSET $" + m,
                       params);
  if (!rows) return Fail(rows.error());
  std::vector<model::Notification> out;
  out.reserve(rows->size());
  for (const auto& row : *rows) out.push_back(ScanNotification(row));
  return out;
}

Result<std::int64_t> NotificationRepo::CountWhere(std::int64_t user_id, const TypeFilter& filter,
                                                  bool unread) {
  // The unread condition is a literal and takes no parameter, so the type array stays at $2 for
  // both kinds of count.
  auto row = db_.ExecOne(std::string("SELECT count(*) FROM notifications WHERE user_id = $1 AND "
                                     "deleted_at IS NULL") +
                             (unread ? " AND is_read = false" : "") + TypeCondition(filter),
                         FilterArgs(user_id, filter));
  if (!row) return Fail(row.error());
  return (*row)[0].as<std::int64_t>();
}

Result<std::int64_t> NotificationRepo::Count(std::int64_t user_id, const TypeFilter& filter) {
  return CountWhere(user_id, filter, false);
}

Result<std::int64_t> NotificationRepo::CountUnread(std::int64_t user_id, const TypeFilter& filter) {
  return CountWhere(user_id, filter, true);
}

Result<void> NotificationRepo::MarkRead(std::int64_t id, std::int64_t user_id) {
  // Matching on user_id keeps a member from marking someone else's message. An unknown id, another
  // member's id or a message already read updates no row and still counts as success.
  auto res = db_.Exec(
      "UPDATE notifications SET is_read = true, updated_at = now() "
      "WHERE id = $1 AND user_id = $2 AND is_read = false",
      db::Args(id, user_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> NotificationRepo::MarkAllRead(std::int64_t user_id) {
  // Rows already read are skipped, so their updated_at keeps its earlier value.
  auto res = db_.Exec(
      "UPDATE notifications SET is_read = true, updated_at = now() "
      "WHERE user_id = $1 AND is_read = false",
      db::Args(user_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::vector<model::DailyLikeSummary>> NotificationRepo::ClaimLikeSummaries(
    std::int64_t author_uid) {
  // Marking and reading happen in one statement, so two concurrent calls cannot both receive the
  // same summary. On a store from WithTx, a rollback makes the claimed rows available again.
  auto rows = db_.Exec(
      "UPDATE daily_like_summaries SET notified = true, updated_at = now() "
      "WHERE author_uid = $1 AND notified = false "
      "RETURNING id, author_uid, date, liker_uids",
      db::Args(author_uid));
  if (!rows) return Fail(rows.error());
  std::vector<model::DailyLikeSummary> out;
  for (const auto& r : *rows) {
    model::DailyLikeSummary s;
    s.id = db::Int(r[0]);
    s.author_uid = db::Int(r[1]);
    // The date is held as text, and the sort below compares those strings.
    s.date = db::Text(r[2]);
    s.liker_uids = db::Text(r[3]);
    s.notified = true;
    out.push_back(std::move(s));
  }
  // Oldest day first, so the newest day's notice is listed first.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  return out;
}

Result<std::string> NotificationRepo::GetUsernameByID(std::int64_t user_id) {
  auto row = db_.ExecOne("SELECT username FROM users WHERE id = $1", db::Args(user_id));
  if (!row) return Fail(row.error());
  return db::Text((*row)[0]);
}

Result<std::string> NotificationRepo::GetNotifyPrefs(std::int64_t user_id) {
  auto row = db_.ExecOne("SELECT notify_prefs FROM users WHERE id = $1", db::Args(user_id));
  if (!row) return Fail(row.error());
  return db::Text((*row)[0]);
}

Result<void> NotificationRepo::SetNotifyPrefs(std::int64_t user_id, const std::string& prefs) {
  // A deleted or unknown member matches no row, and the call still reports success because the
  // affected count is not looked at.
  auto res = db_.Exec("UPDATE users SET notify_prefs = $2 WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(user_id, prefs));
  if (!res) return Fail(res.error());
  return {};
}

}  // namespace lv::notifications
