/*
 * Reads and writes posts in PostgreSQL, binding what callers pass in as parameters to SQL made of
 * fixed text. List queries gather their conditions in PostQuery, which starts from live rows and
 * reads a page in two steps. Save guards against lost updates: the version the caller read must
 * still be the stored one, and each save raises it by one. A read is logged and counted in a
 * single statement, so the log and the counter move together. WithTx gives the same store over a
 * transaction, for callers that group several writes.
 */
#include "features/posts/post_repo.h"

#include <fmt/format.h>

#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_row.h"
#include "features/posts/trend_rows.h"
#include "fts/analyzer.h"
#include "model/post.h"

namespace lv::posts {
namespace {

// Global pins come first, then other rows with a pin time, newest pin first, then the newest
// posts. NULLS LAST is needed because PostgreSQL puts nulls first in a descending sort. The id
// breaks ties, so posts of the same time keep their places from page to page.
constexpr char kPublicOrder[] =
    "CASE WHEN posts.pin_type = 'global' THEN 0 ELSE 1 END ASC, posts.pinned_at DESC NULLS LAST, "
    "posts.created_at DESC, posts.id DESC";
// Posts with something to review come first, either pending themselves or approved with a revision
// waiting in pending_body. Within both groups the newest lead.
constexpr char kAdminOrder[] =
    "CASE WHEN posts.status = 'pending' OR (posts.status = 'approved' AND posts.pending_body != "
    "'') "
    "THEN 0 ELSE 1 END ASC, posts.created_at DESC, posts.id DESC";

// The conditions of one list query over live posts, with their parameters
// bound in order.
class PostQuery {
 public:
  // Binds `value` as the next parameter and returns its placeholder.
  template <class T>
  std::string Arg(const T& value) {
    // The number is taken after the push, so the first value is $1. The placeholder is valid only
    // in a query run with this object's parameters.
    params_.push_back(db::ToParam(value));
    return "$" + std::to_string(params_.size());
  }
  PostQuery& And(const std::string& condition) {
    // A leading AND works because where_ is never empty. The text goes in without brackets, so a
    // condition with OR at its top level must bring its own, as the schedule test in Listed does.
    where_ += " AND " + condition;
    return *this;
  }
  PostQuery& Keyword(const std::string& keyword) {
    // The keyword is text to find, never a pattern: its % _ and \ match
    // themselves.
    if (!keyword.empty()) And("posts.title LIKE " + Arg(db::ContainsPattern(keyword)));
    return *this;
  }
  PostQuery& Status(const std::string& status) {
    // An empty status, like an empty keyword, adds no condition and leaves the list unfiltered.
    if (!status.empty()) And("posts.status = " + Arg(status));
    return *this;
  }
  // Approved, public and not scheduled for later. Written as literals, not
  // parameters, so the planner can use the partial index of listed posts
  // for every execution of the prepared statement.
  PostQuery& Listed() {
    // NOW() is evaluated with the query, so a scheduled post joins the lists when its time comes
    // without any write to the row.
    return And(
        "posts.status = 'approved' AND posts.visibility = 'public' AND "
        "(posts.scheduled_at IS NULL OR posts.scheduled_at <= NOW())");
  }

  // Counts the matches, then reads rows [offset, offset + limit) in `order`.
  // The page's ids are chosen first over the narrow sort columns (an
  // index-only scan for the public list), and only those rows are read in
  // full: sorting whole rows, bodies included, made deep pages slow.
  //
  // One author's posts are few: `by_author` picks them through the author's
  // index first and sorts them after. Left to itself the planner walks the
  // whole public order and filters, which for an author of old posts read
  // ninety thousand rows to find eighteen.
  Result<PostPage> Page(db::Querier& db, const char* order, std::int64_t offset, std::int64_t limit,
                        bool by_author = false) {
    // The count runs before offset and limit are bound: where_ does not use those two, and
    // PostgreSQL refuses a statement given more values than it has placeholders.
    auto count = db.ExecOne("SELECT COUNT(*) FROM posts WHERE " + where_, params_);
    if (!count) return Fail(count.error());
    PostPage page;
    page.total = (*count)[0].as<std::int64_t>();
    // The second query is skipped when nothing matches. An offset past the end is different: it
    // gives no posts but a total above zero.
    if (page.total == 0) return page;
    // OFFSET 0 stops PostgreSQL from merging the inner select into the outer one, so the author's
    // rows are picked before the sort. The inner select is named posts so that `order`, with its
    // "posts." prefixes, fits both forms. It must carry every column the order reads; pending_body
    // is not among them, so kAdminOrder works only without `by_author`.
    std::string ids =
        by_author ? "SELECT posts.id FROM (SELECT posts.id, posts.pin_type, posts.pinned_at, "
                    "posts.created_at, posts.status FROM posts WHERE " +
                        where_ + " OFFSET 0) posts ORDER BY " + order
                  : "SELECT posts.id FROM posts WHERE " + where_ + " ORDER BY " + order;
    // Each placeholder names its own value whichever Arg call runs first. Both values stay in
    // params_, so a PostQuery serves one Page call only.
    ids += " OFFSET " + Arg(offset) + " LIMIT " + Arg(limit);
    // The order is repeated outside because a join does not promise to keep the order of its
    // input. The LEFT JOIN keeps posts whose author row is missing.
    std::string sql = std::string("SELECT ") + kPostSelectWithAuthor + " FROM (" + ids +
                      ") page JOIN posts ON posts.id = page.id"
                      " LEFT JOIN users ON users.id = posts.user_id ORDER BY " +
                      order;
    auto rows = db.Exec(sql, params_);
    if (!rows) return Fail(rows.error());
    page.posts.reserve(rows->size());
    for (const auto& row : *rows) page.posts.push_back(ScanPost(row));
    return page;
  }

  // For queries that need the conditions without paging; placeholders in Where() match only the
  // Params() of the same object.
  const std::string& Where() const { return where_; }
  const db::Params& Params() const { return params_; }

 private:
  std::string where_ = "posts.deleted_at IS NULL";
  db::Params params_;
};

Result<model::Post> OnePost(db::Querier& db, const std::string& sql, std::int64_t id) {
  // `sql` must take the id as $1. Only the no-row error is translated; other database errors reach
  // the caller unchanged.
  auto row = db.ExecOne(sql, db::Args(id));
  if (!row) {
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrPostNotFound);
    return Fail(row.error());
  }
  return ScanPost(*row);
}

Result<std::int64_t> Count(db::Querier& db, const std::string& sql, const db::Params& params) {
  // COUNT without GROUP BY gives one row even when nothing matches, so zero arrives as a value and
  // never as a missing row.
  auto row = db.ExecOne(sql, params);
  if (!row) return Fail(row.error());
  return (*row)[0].as<std::int64_t>();
}

// Fails with ErrPostNotFound when a write touched no row.
Result<void> Affected(const Result<pqxx::result>& res) {
  if (!res) return Fail(res.error());
  if (res->affected_rows() == 0) return Fail(ErrPostNotFound);
  return {};
}

}  // namespace

Result<PostPage> PostRepo::FindPageable(const std::string& keyword, std::int64_t offset,
                                        std::int64_t limit) {
  PostQuery q;
  q.Listed().Keyword(keyword);
  return q.Page(db_, kPublicOrder, offset, limit);
}

Result<PostPage> PostRepo::FindByUserID(std::int64_t user_id, std::int64_t offset,
                                        std::int64_t limit) {
  PostQuery q;
  q.Listed().And("posts.user_id = " + q.Arg(user_id));
  return q.Page(db_, kPublicOrder, offset, limit, /*by_author=*/true);
}

Result<PostPage> PostRepo::FindByUserIDAndStatus(std::int64_t user_id, const std::string& status,
                                                 std::int64_t offset, std::int64_t limit) {
  PostQuery q;
  // Listed is not applied, so drafts, private and scheduled posts are included. With a status,
  // that is $1 and the author $2; with an empty status the author is $1.
  q.Status(status).And("posts.user_id = " + q.Arg(user_id));
  return q.Page(db_, kPublicOrder, offset, limit, /*by_author=*/true);
}

Result<PostPage> PostRepo::FindAdminPageable(const std::string& keyword, const std::string& status,
                                             std::int64_t offset, std::int64_t limit) {
  PostQuery q;
  q.Keyword(keyword).Status(status);
  return q.Page(db_, kAdminOrder, offset, limit);
}

Result<PostPage> PostRepo::FindPendingRevisions(const std::string& keyword, std::int64_t offset,
                                                std::int64_t limit) {
  PostQuery q;
  // The revision waits in pending_body while the approved text stays live. Visibility and schedule
  // are not tested, so private and scheduled posts appear here too.
  q.Keyword(keyword).Status(model::kPostApproved).And("posts.pending_body != ''");
  return q.Page(db_, kPublicOrder, offset, limit);
}

Result<std::vector<std::int64_t>> PostRepo::FindListedIDs() {
  PostQuery q;
  // Listed binds no values, so the query below runs without parameters. It has no limit and
  // returns every listed id in the order FindPageable uses.
  q.Listed();
  auto rows =
      db_.Exec("SELECT posts.id FROM posts WHERE " + q.Where() + " ORDER BY " + kPublicOrder);
  if (!rows) return Fail(rows.error());
  std::vector<std::int64_t> ids;
  ids.reserve(rows->size());
  for (const auto& row : *rows) ids.push_back(row[0].as<std::int64_t>());
  return ids;
}

Result<std::vector<model::Post>> PostRepo::FindListedByIDs(const std::vector<std::int64_t>& ids) {
  std::vector<model::Post> posts;
  if (ids.empty()) return posts;
  PostQuery q;
  // The ids travel as one array value, so the statement text is the same for one id or a hundred.
  // There is no ORDER BY, an id no longer listed is left out and a repeated id gives one row:
  // callers must match the posts by id, not by position.
  q.Listed().And("posts.id = ANY(" + q.Arg(db::BigintArray(ids)) + "::bigint[])");
  auto rows =
      db_.Exec(std::string("SELECT ") + kPostSelectWithAuthor +
                   " FROM posts LEFT JOIN users ON users.id = posts.user_id WHERE " + q.Where(),
               q.Params());
  if (!rows) return Fail(rows.error());
  posts.reserve(rows->size());
  for (const auto& row : *rows) posts.push_back(ScanPost(row));
  return posts;
}

Result<std::vector<model::Post>> PostRepo::FindScheduledDue() {
  // A post stays due until its schedule is cleared, so one that is left alone comes back on the
  // next call.
  auto rows = db_.Exec(std::string("SELECT ") + kPostSelect +
                           " FROM posts WHERE posts.deleted_at IS NULL AND posts.status = $1 AND "
                           "posts.scheduled_at IS NOT NULL AND posts.scheduled_at <= NOW()",
                       db::Args(model::kPostApproved));
  if (!rows) return Fail(rows.error());
  std::vector<model::Post> posts;
  for (const auto& row : *rows) posts.push_back(ScanPost(row));
  return posts;
}

Result<void> PostRepo::ClearSchedule(std::int64_t id) {
  // The version goes up here as well, so a Save based on an earlier read fails with ErrPostChanged
  // instead of putting the old schedule back.
  return Affected(
      db_.Exec("UPDATE posts SET scheduled_at = NULL, updated_at = NOW(), version = version + 1 "
               "WHERE id = $1 AND "
               "deleted_at IS NULL",
               db::Args(id)));
}

Result<model::Post> PostRepo::FindByID(std::int64_t id) {
  // Neither status nor visibility is tested, so the caller decides who may see the post.
  return OnePost(db_,
                 std::string("SELECT ") + kPostSelect +
                     " FROM posts WHERE posts.id = $1 AND posts.deleted_at IS NULL",
                 id);
}

Result<model::Post> PostRepo::FindByIDWithAuthor(std::int64_t id) {
  return OnePost(db_,
                 std::string("SELECT ") + kPostSelectWithAuthor +
                     " FROM posts LEFT JOIN users ON users.id = posts.user_id"
                     " WHERE posts.id = $1 AND posts.deleted_at IS NULL",
                 id);
}

Result<void> PostRepo::Create(model::Post& post) {
  // Defaults are set in the caller's object, so that it agrees with the stored row, as do the id
  // and times filled in below.
  if (post.visibility.empty()) post.visibility = model::kVisibilityPublic;
  if (post.post_type.empty()) post.post_type = model::kPostTypeOriginal;
  // Values are matched by position, so the column list, the placeholders and Args must change
  // together. The two times are NOW() in the text and take no placeholder: title is $1,
  // allow_comment $20 and the search vector $21.
  auto row = db_.ExecOne(
      "INSERT INTO posts (created_at, updated_at, title, body, excerpt, user_id, status, "
      "is_locked, lock_reason, pending_title, pending_body, reject_reason, category_id, "
      "visibility, post_type, reprint_source, declaration, reprint_prohibited, pin_type, "
      "pinned_at, scheduled_at, allow_comment, search_vector) VALUES (NOW(), NOW(), $1, $2, $3, "
      "$4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, "
      "$21::tsvector) RETURNING id, " +
          db::MicrosOf("created_at") + ", " + db::MicrosOf("updated_at"),
      db::Args(post.title, post.body, post.excerpt, post.user_id, post.status, post.is_locked,
               post.lock_reason, post.pending_title, post.pending_body, post.reject_reason,
               post.category_id, post.visibility, post.post_type, post.reprint_source,
               post.declaration, post.reprint_prohibited, post.pin_type, post.pinned_at,
               post.scheduled_at, post.allow_comment,
               fts::DocumentVector(post.title, post.body)));
  if (!row) return Fail(row.error());
  post.id = (*row)[0].as<std::int64_t>();
  post.created_at = db::FromMicros((*row)[1]);
  post.updated_at = db::FromMicros((*row)[2]);
  return {};
}

std::unique_ptr<PostStore> PostRepo::WithTx(db::Querier& tx) {
  // The new store runs on `tx`, so it must not be used once that transaction has ended.
  return std::make_unique<PostRepo>(tx);
}

Result<void> PostRepo::Save(const model::Post& post, PostFields fields) {
  // The statement is built from fixed column names; every value is bound.
  std::string sql = "UPDATE posts SET updated_at = NOW(), version = version + 1";
  // The WHERE clause takes $1 and $2, so the first column set gets $3: saving kPin alone adds
  // "pin_type = $3, pinned_at = $4".
  db::Params params = db::Args(post.id, post.version);
  // The value is pushed first, which makes params.size() its placeholder number. `column` is put
  // into the SQL as it stands, so it must be program text.
  auto set = [&](const char* column, db::Param value) {
    params.push_back(std::move(value));
    sql += fmt::format(", {} = ${}", column, params.size());
  };
  // A group is written whole, and a change to `post` outside the chosen groups is silently left
  // unsaved. Live and pending text share this group, so a revision can go live and its pending
  // copy be emptied in one write.
  if (Has(fields, PostFields::kText)) {
    set("title", db::ToParam(post.title));
    set("body", db::ToParam(post.body));
    // The search terms follow the live text in the same statement.
    params.push_back(db::ToParam(fts::DocumentVector(post.title, post.body)));
    // Written out instead of going through `set`, because this placeholder needs the tsvector
    // cast.
    sql += fmt::format(", search_vector = ${}::tsvector", params.size());
    set("excerpt", db::ToParam(post.excerpt));
    set("pending_title", db::ToParam(post.pending_title));
    set("pending_body", db::ToParam(post.pending_body));
    set("pending_category_id", db::ToParam(post.pending_category_id));
    set("pending_reprint_source", db::ToParam(post.pending_reprint_source));
    set("pending_declaration", db::ToParam(post.pending_declaration));
    set("pending_tags", db::ToParam(post.pending_tags));
  }
  if (Has(fields, PostFields::kAttrs)) {
    set("category_id", db::ToParam(post.category_id));
    set("visibility", db::ToParam(post.visibility));
    set("post_type", db::ToParam(post.post_type));
    set("reprint_source", db::ToParam(post.reprint_source));
    set("declaration", db::ToParam(post.declaration));
    set("reprint_prohibited", db::ToParam(post.reprint_prohibited));
    set("scheduled_at", db::ToParam(post.scheduled_at));
  }
  if (Has(fields, PostFields::kReview)) {
    set("status", db::ToParam(post.status));
    set("reject_reason", db::ToParam(post.reject_reason));
  }
  if (Has(fields, PostFields::kLock)) {
    set("is_locked", db::ToParam(post.is_locked));
    set("lock_reason", db::ToParam(post.lock_reason));
  }
  if (Has(fields, PostFields::kPin)) {
    set("pin_type", db::ToParam(post.pin_type));
    set("pinned_at", db::ToParam(post.pinned_at));
  }
  // If two callers read version 7, the first save makes it 8 and the second finds no row with
  // version 7.
  sql += " WHERE id = $1 AND version = $2 AND deleted_at IS NULL";
  auto res = db_.Exec(sql, params);
  if (!res) return Fail(res.error());
  // A missing or deleted post ends here too and is reported the same way. `post` keeps its old
  // version after a successful save, so it must be read again before another one.
  if (res->affected_rows() == 0) return Fail(ErrPostChanged);
  return {};
}

Result<bool> PostRepo::SoftDelete(std::int64_t id) {
  auto res = db_.Exec("UPDATE posts SET deleted_at = NOW() WHERE id = $1 AND deleted_at IS NULL",
                      db::Args(id));
  if (!res) return Fail(res.error());
  // False means the post was missing or already deleted, which lets the caller tell a first
  // deletion from a repeat.
  return res->affected_rows() > 0;
}

Result<void> PostRepo::Restore(std::int64_t id) {
  // There is no test on deleted_at, so restoring a live post succeeds; only an unknown id gives
  // ErrPostNotFound.
  return Affected(db_.Exec("UPDATE posts SET deleted_at = NULL WHERE id = $1", db::Args(id)));
}

Result<PostOverview> PostRepo::GetOverviewByUserID(std::int64_t user_id) {
  // SUM over no rows is NULL, so COALESCE is what gives an author without posts zeros.
  auto row = db_.ExecOne(
      "SELECT COUNT(*) AS total_posts, "
      "COALESCE(SUM(CASE WHEN status = 'draft' THEN 1 ELSE 0 END), 0) AS draft_count, "
      "COALESCE(SUM(CASE WHEN status = 'pending' THEN 1 ELSE 0 END), 0) AS pending_count, "
      "COALESCE(SUM(CASE WHEN status = 'approved' THEN 1 ELSE 0 END), 0) AS approved_count, "
      "COALESCE(SUM(CASE WHEN status = 'rejected' THEN 1 ELSE 0 END), 0) AS rejected_count, "
      "COALESCE(SUM(views_count), 0) AS total_views "
      "FROM posts WHERE user_id = $1 AND deleted_at IS NULL",
      db::Args(user_id));
  if (!row) return Fail(row.error());
  const auto& r = *row;
  // Columns are read by position, so the select list and the fields of PostOverview must keep the
  // same order.
  return PostOverview{db::Int(r[0]), db::Int(r[1]), db::Int(r[2]),
                      db::Int(r[3]), db::Int(r[4]), db::Int(r[5])};
}

Result<std::int64_t> PostRepo::CountPostsByStatus(const std::string& status) {
  return Count(db_, "SELECT COUNT(*) FROM posts WHERE deleted_at IS NULL AND status = $1",
               db::Args(status));
}

Result<std::int64_t> PostRepo::CountLive() {
  return Count(db_, "SELECT COUNT(*) FROM posts WHERE deleted_at IS NULL", {});
}

Result<std::int64_t> PostRepo::CountPending() {
  // Counts the posts kAdminOrder puts first. The brackets around the OR are needed: AND binds
  // tighter, so without them deleted posts with a waiting revision would be counted.
  return Count(db_,
               "SELECT COUNT(*) FROM posts WHERE deleted_at IS NULL AND "
               "(status = $1 OR (status = $2 AND pending_body != ''))",
               db::Args(model::kPostPending, model::kPostApproved));
}

Result<std::int64_t> PostRepo::CountUserPosts(std::int64_t user_id) {
  // Approved posts only, private and scheduled ones included, so this can exceed the total
  // FindByUserID gives.
  return Count(db_,
               "SELECT COUNT(*) FROM posts WHERE user_id = $1 AND status = $2 AND "
               "deleted_at IS NULL",
               db::Args(user_id, model::kPostApproved));
}

namespace {

// One statement per read, so a counted view costs one round trip and one
// commit: the two-second throttle over the reader's latest log row, the
// conflict-ignoring insert, and the counter raised only when a row was
// inserted. `log` is the read-log table, `reader` its reader column and
// `type` that column's SQL type (all program text).
std::string CountedReadSQL(const char* log, const char* reader, const char* type) {
  // The throttle looks at the reader's latest row for any post: after a read logged at second
  // 10.0, another post opened at 11.5 is not logged, while one at 12.5 is. ON CONFLICT needs a
  // unique index on the reader and post columns, and it keeps a return visit weeks later from
  // counting again. With nothing inserted, `logged` is empty and the update touches no row.
  return fmt::format(
      "WITH logged AS (INSERT INTO {0} ({1}, post_id, read_at) "
      "SELECT $1::{2}, $2::bigint, $3::timestamptz "
      "WHERE NOT EXISTS (SELECT 1 FROM (SELECT read_at FROM {0} WHERE {1} = $1 "
      "ORDER BY read_at DESC LIMIT 1) last "
      "WHERE last.read_at > $3::timestamptz - interval '2 seconds') "
      "ON CONFLICT ({1}, post_id) DO NOTHING RETURNING post_id) "
      "UPDATE posts SET views_count = views_count + 1, updated_at = NOW() "
      "WHERE id IN (SELECT post_id FROM logged)",
      log, reader, type);
}

Result<bool> Counted(const Result<pqxx::result>& res) {
  if (!res) return Fail(res.error());
  // Zero rows is a normal outcome, a throttled or repeated read, and gives false, not an error.
  return res->affected_rows() == 1;
}

}  // namespace

Result<bool> PostRepo::RecordRead(std::int64_t user_id, std::int64_t post_id, TimePoint now) {
  // Static, so the text is formatted once, on the first call, and then reused.
  static const std::string sql = CountedReadSQL("post_read_logs", "user_id", "bigint");
  return Counted(db_.Exec(sql, db::Args(user_id, post_id, now)));
}

Result<bool> PostRepo::RecordGuestRead(const std::string& visitor_id, std::int64_t post_id,
                                       TimePoint now) {
  // Guests have their own log table, so someone who reads a post as a guest and again as a member
  // is counted in both.
  static const std::string sql = CountedReadSQL("post_guest_read_logs", "visitor_id", "varchar");
  return Counted(db_.Exec(sql, db::Args(visitor_id, post_id, now)));
}

Result<void> PostRepo::IncrementViewsCount(std::int64_t post_id) {
  // Adds a view with no log row and no throttle; an unknown id is not reported as an error.
  auto res =
      db_.Exec("UPDATE posts SET views_count = views_count + 1, updated_at = NOW() WHERE id = $1",
               db::Args(post_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::vector<model::TrendPoint>> PostRepo::AggregateViewsByAuthor(std::int64_t user_id,
                                                                        const std::string& since) {
  // The series is built from the two read logs, members and guests, not from views_count, so views
  // added by IncrementViewsCount do not show in it.
  auto rows = db_.Exec(
      DailySeriesSql({"post_read_logs", "post_guest_read_logs"}, "read_at"),
      db::Args(user_id, since));
  if (!rows) return Fail(rows.error());
  return posts::TrendPointsOf(*rows);
}

}  // namespace lv::posts
