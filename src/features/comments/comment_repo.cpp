/*
 * Runs the SQL for comments, their mentions and the member search on one Querier, and maps rows to
 * model values. A thread is flat: its root has no parent and carries its own id as root_id, and
 * replies at any depth carry that same root_id. The paged lists count first and then read the page
 * with the same condition. Create and SoftDelete leave the post's comments_count alone, so callers
 * must pair them with IncrCommentsCount and DecrCommentsCount, ideally on one store from WithTx so
 * that both changes commit together.
 */
#include "features/comments/comment_repo.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "db/querier.h"
#include "db/row_scan.h"
#include "db/sql_values.h"
#include "features/comments/comment_errors.h"
#include "features/posts/trend_rows.h"
#include "model/json_put.h"
#include "model/levels.h"

namespace lv::comments {
namespace {

// A comment with its author; the reply lists add the answered member's name.
const std::string kCommentColumns =
    "comments.id, " + db::MicrosOf("comments.created_at") + ", " +
    db::MicrosOf("comments.updated_at") +
    ", comments.post_id, comments.root_id, comments.parent_id, comments.reply_to_uid, "
    "comments.body, comments.is_deleted, comments.likes_count, comments.dislikes_count, "
    "comments.user_id, users.username, users.avatar, users.exp";
// LEFT JOIN keeps a comment whose author row is gone; an inner join would drop it from the page
// while the count still included it.
constexpr char kAuthorJoin[] = " FROM comments LEFT JOIN users ON users.id = comments.user_id";

// Reads by position, so the indexes must follow the order of kCommentColumns. A new column there
// shifts what comes after it, including r[15], which FindReplies appends.
model::Comment ScanComment(const pqxx::row& r) {
  model::Comment c;
  c.id = r[0].as<std::int64_t>();
  c.created_at = db::TimeOr0(r[1]);
  c.updated_at = db::TimeOr0(r[2]);
  c.post_id = db::Int(r[3]);
  c.root_id = db::Int(r[4]);
  c.parent_id = db::OptInt(r[5]);
  c.reply_to_uid = db::Int(r[6]);
  c.body = db::Text(r[7]);
  c.is_deleted = db::Bool(r[8], false);
  c.likes_count = db::Int(r[9]);
  c.dislikes_count = db::Int(r[10]);
  c.user_id = db::Int(r[11]);
  c.author_name = db::Text(r[12]);
  c.author_avatar = db::Text(r[13]);
  // A null exp, as when the join found no author, gives level 0 without asking LevelOf.
  c.author_level = r[14].is_null() ? 0 : model::LevelOf(db::Int(r[14]));
  return c;
}

std::vector<std::int64_t> IDsOf(const std::vector<model::Comment>& comments) {
  std::vector<std::int64_t> ids;
  ids.reserve(comments.size());
  for (const auto& c : comments) ids.push_back(c.id);
  return ids;
}

}  // namespace

// The new store keeps a reference to `tx` and must not outlive it. This store goes on using its
// own Querier, so only calls on the returned one belong to the transaction.
std::unique_ptr<CommentStore> CommentRepo::WithTx(db::Querier& tx) {
  return std::make_unique<CommentRepo>(tx);
}

Result<void> CommentRepo::Create(model::Comment& comment) {
  // The id is drawn first so that a root names itself in the same insert:
  // no row is ever seen without its thread.
  std::optional<std::int64_t> root;
  // Only a reply passes its root_id, which the caller must have set to the thread's root. Without
  // a parent `root` stays null whatever root_id holds, and COALESCE takes the drawn id: if 42 is
  // drawn, the root gets id 42 and root_id 42, and a reply to it gets id 43 and root_id 42.
  if (comment.parent_id) root = comment.root_id;
  auto row = db_.ExecOne(
      "WITH next AS (SELECT nextval(pg_get_serial_sequence('comments', 'id')) AS id) "
      "INSERT INTO comments (id, post_id, root_id, parent_id, reply_to_uid, body, is_deleted, "
      "likes_count, dislikes_count, user_id, created_at, updated_at) "
      "SELECT next.id, $1, COALESCE($2::bigint, next.id), $3, $4, $5, false, 0, 0, $6, now(), "
      "now() FROM next RETURNING id, root_id, " +
          db::MicrosOf("created_at") + ", " + db::MicrosOf("updated_at"),
      db::Args(comment.post_id, root, comment.parent_id, comment.reply_to_uid, comment.body,
               comment.user_id));
  if (!row) return Fail(row.error());
  comment.id = (*row)[0].as<std::int64_t>();
  comment.root_id = (*row)[1].as<std::int64_t>();
  comment.created_at = db::TimeOr0((*row)[2]);
  comment.updated_at = db::TimeOr0((*row)[3]);
  return {};
}

Result<model::Comment> CommentRepo::FindByID(std::int64_t id) {
  auto row = db_.ExecOne("SELECT " + kCommentColumns + kAuthorJoin + " WHERE comments.id = $1",
                         db::Args(id));
  if (!row) {
    // Only the missing row becomes a comment error the controller can map; other database failures
    // pass through unchanged.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrCommentNotFound);
    return Fail(row.error());
  }
  return ScanComment(*row);
}

// Deleted members are read too. An unknown uid fails with the error of ExecOne itself, not with a
// comment error.
Result<std::string> CommentRepo::GetUsernameByID(std::int64_t uid) {
  auto row = db_.ExecOne("SELECT username FROM users WHERE id = $1", db::Args(uid));
  if (!row) return Fail(row.error());
  return db::Text((*row)[0]);
}

// The addition happens in the database, so comments written at the same time do not overwrite each
// other's count. An unknown post changes no row and still succeeds.
Result<void> CommentRepo::IncrCommentsCount(std::int64_t post_id) {
  auto res = db_.Exec("UPDATE posts SET comments_count = comments_count + 1 WHERE id = $1",
                      db::Args(post_id));
  if (!res) return Fail(res.error());
  return {};
}

Result<void> CommentRepo::DecrCommentsCount(std::int64_t post_id) {
  auto res =
      db_.Exec("UPDATE posts SET comments_count = GREATEST(comments_count - 1, 0) WHERE id = $1",
               db::Args(post_id));
  if (!res) return Fail(res.error());
  return {};
}

// IS NOT TRUE also matches a null flag, which ScanComment reads as not deleted.
Result<bool> CommentRepo::SoftDelete(std::int64_t id) {
  // Only the call that changes the flag reports true, so two deletions at
  // once lower the post's count once.
  auto res = db_.Exec(
      "UPDATE comments SET is_deleted = true, updated_at = now() "
      "WHERE id = $1 AND is_deleted IS NOT TRUE",
      db::Args(id));
  if (!res) return Fail(res.error());
  // An unknown id gives false as well, not an error.
  return res->affected_rows() > 0;
}

Result<CountedPage<model::Comment>> CommentRepo::FindRootComments(std::int64_t post_id,
                                                                  std::int64_t offset,
                                                                  std::int64_t limit) {
  // Shared by the count and the page query so that both see the same rows; $1 is the post in each,
  // and the page query adds $2 and $3.
  constexpr char kRoots[] =
      " WHERE comments.post_id = $1 AND comments.parent_id IS NULL AND comments.is_deleted = false";
  CountedPage<model::Comment> page;
  auto total =
      db_.ExecOne(std::string("SELECT count(*) FROM comments") + kRoots, db::Args(post_id));
  if (!total) return Fail(total.error());
  page.total = (*total)[0].as<std::int64_t>();
  if (page.total == 0) return page;
  // The id breaks ties between equal times. Without it such comments could change places between
  // two requests and show up on two pages or on none.
  auto rows =
      db_.Exec("SELECT " + kCommentColumns + kAuthorJoin + kRoots +
                   " ORDER BY comments.created_at DESC, comments.id DESC LIMIT $2 OFFSET $3",
               db::Args(post_id, limit, offset));
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) page.items.push_back(ScanComment(r));
  if (auto ok = CountReplies(page.items); !ok) return Fail(ok.error());
  return page;
}

// One grouped query serves the whole page instead of one query per root. The parent_id condition
// keeps the root itself out of its count, since its root_id is its own id.
Result<void> CommentRepo::CountReplies(std::vector<model::Comment>& roots) {
  if (roots.empty()) return {};
  auto rows = db_.Exec(
      "SELECT root_id, count(*) FROM comments WHERE root_id = ANY($1::bigint[]) "
      "AND parent_id IS NOT NULL AND is_deleted = false GROUP BY root_id",
      db::Args(db::BigintArray(IDsOf(roots))));
  if (!rows) return Fail(rows.error());
  std::unordered_map<std::int64_t, std::int64_t> counts;
  for (const auto& r : *rows) counts[r[0].as<std::int64_t>()] = r[1].as<std::int64_t>();
  // A root without replies has no row in the result, and operator[] then supplies 0: for roots 7
  // and 9 and the single row (7, 3), the counts become 3 and 0.
  for (auto& root : roots) root.replies_count = counts[root.id];
  return {};
}

// Does not check that the root exists or is visible: an unknown id gives an empty page with total
// 0, so a caller that needs an error must look the root up first.
Result<CountedPage<model::Comment>> CommentRepo::FindReplies(std::int64_t root_id,
                                                             std::int64_t offset,
                                                             std::int64_t limit) {
  constexpr char kReplies[] =
      " WHERE comments.root_id = $1 AND comments.parent_id IS NOT NULL "
      "AND comments.is_deleted = false";
  CountedPage<model::Comment> page;
  auto total =
      db_.ExecOne(std::string("SELECT count(*) FROM comments") + kReplies, db::Args(root_id));
  if (!total) return Fail(total.error());
  page.total = (*total)[0].as<std::int64_t>();
  if (page.total == 0) return page;
  // LIMIT NULL reads to the end.
  std::optional<std::int64_t> lim;
  // A limit of -1 leaves `lim` null and reads everything from the offset on; a limit of 0 reads no
  // items, yet total still counts the thread.
  if (limit >= 0) lim = limit;
  auto rows =
      db_.Exec("SELECT " + kCommentColumns + ", answered.username" + kAuthorJoin +
                   " LEFT JOIN users answered ON answered.id = comments.reply_to_uid" + kReplies +
                   " ORDER BY comments.created_at ASC, comments.id ASC LIMIT $2 OFFSET $3",
               db::Args(root_id, lim, offset));
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) {
    model::Comment c = ScanComment(r);
    // Column 15 is answered.username, placed right after the fifteen columns ScanComment reads.
    c.reply_to_name = db::Text(r[15]);
    page.items.push_back(std::move(c));
  }
  return page;
}

Result<void> CommentRepo::LoadMentions(std::vector<model::Comment>& comments) {
  if (comments.empty()) return {};
  auto rows = db_.Exec(
      "SELECT m.comment_id, m.uid, m.original_username, users.username FROM comment_mentions m "
      "LEFT JOIN users ON users.id = m.uid WHERE m.comment_id = ANY($1::bigint[])",
      db::Args(db::BigintArray(IDsOf(comments))));
  if (!rows) return Fail(rows.error());
  std::unordered_map<std::int64_t, model::Comment*> by_id;
  // These pointers lead into the caller's vector, so nothing may add or remove elements before the
  // loop below is done.
  for (auto& c : comments) by_id[c.id] = &c;
  for (const auto& r : *rows) {
    auto it = by_id.find(r[0].as<std::int64_t>());
    if (it == by_id.end()) continue;
    // Keyed by the name stored with the mention, with the member's present name as value, so the
    // text still resolves after a rename: the row (5, 8, "ann", "anna") gives comment 5 the entry
    // "ann" with uid 8 and name "anna".
    it->second->mentions[db::Text(r[2])] = model::MentionInfo{db::Int(r[1]), db::Text(r[3])};
  }
  return {};
}

// A repeated mention is skipped rather than raised as a unique violation, which would abort the
// surrounding transaction. The name recorded first stays.
Result<bool> CommentRepo::CreateMention(const model::CommentMention& mention) {
  auto res = db_.Exec(
      "INSERT INTO comment_mentions (comment_id, uid, original_username) VALUES ($1, $2, $3) "
      "ON CONFLICT (comment_id, uid) DO NOTHING",
      db::Args(mention.comment_id, mention.uid, mention.original_username));
  if (!res) return Fail(res.error());
  return res->affected_rows() > 0;
}

Result<std::vector<UserSearchResult>> CommentRepo::SearchUsersByExp(const std::string& keyword,
                                                                    std::int64_t min_exp,
                                                                    std::int64_t limit,
                                                                    std::int64_t follower_uid) {
  db::Params params = db::Args(db::ContainsPattern(keyword), min_exp, limit);
  std::string join;
  std::string order = "u.exp DESC, u.id ASC";
  // $4 is bound only when the join that uses it is added, because the number of parameters must
  // match the placeholders. With uid 0 the order is by experience alone.
  if (follower_uid > 0) {
    join = " LEFT JOIN user_follows f ON f.followee_id = u.id AND f.follower_id = $4";
    // True sorts after false in PostgreSQL, so DESC puts the followed members first.
    order = "(f.follower_id IS NOT NULL) DESC, " + order;
    params.push_back(db::ToParam(follower_uid));
  }
  auto rows = db_.Exec("SELECT u.id, u.username, u.avatar, u.exp FROM users AS u" + join +
                           " WHERE u.username LIKE $1 AND u.exp >= $2 AND u.deleted_at IS NULL "
                           "ORDER BY " +
                           order + " LIMIT $3",
                       params);
  if (!rows) return Fail(rows.error());
  std::vector<UserSearchResult> out;
  for (const auto& r : *rows) {
    // The columns are not in field order: level comes from r[3] and avatar from r[2], to fit the
    // members of UserSearchResult.
    out.push_back({db::Int(r[0]), db::Text(r[1]), model::LevelOf(db::Int(r[3])), db::Text(r[2])});
  }
  return out;
}

Result<CountedPage<AdminCommentRow>> CommentRepo::ListAllComments(const std::string& keyword,
                                                                  bool show_deleted,
                                                                  std::int64_t offset,
                                                                  std::int64_t limit) {
  // WHERE true lets each optional condition be appended with AND, whether or not another came
  // before it.
  std::string from =
      " FROM comments LEFT JOIN users ON users.id = comments.user_id "
      "LEFT JOIN posts ON posts.id = comments.post_id WHERE true";
  db::Params params;
  if (!show_deleted) from += " AND comments.is_deleted = false";
  if (!keyword.empty()) {
    params.push_back(db::ContainsPattern(keyword));
    from += " AND (comments.body LIKE $1 OR users.username LIKE $1 OR posts.title LIKE $1)";
  }
  CountedPage<AdminCommentRow> page;
  // Must run before limit and offset are pushed, as the count query has no placeholders for them.
  auto total = db_.ExecOne("SELECT count(*)" + from, params);
  if (!total) return Fail(total.error());
  page.total = (*total)[0].as<std::int64_t>();
  // The numbers depend on the keyword: without one, LIMIT is $1 and OFFSET $2; with one bound as
  // $1, they are $2 and $3. Both are taken before the pushes change the size.
  std::string n = std::to_string(params.size() + 1);
  std::string m = std::to_string(params.size() + 2);
  params.push_back(db::ToParam(limit));
  params.push_back(db::ToParam(offset));
  auto rows = db_.Exec(
      "SELECT comments.id, comments.post_id, posts.title, comments.body, "
      "users.username, comments.is_deleted, " +
          db::MicrosOf("comments.created_at") + ", " + db::MicrosOf("comments.updated_at") + from +
          " ORDER BY comments.created_at DESC, comments.id DESC LIMIT $" + n + " OFFSET $" + m,
      params);
  if (!rows) return Fail(rows.error());
  for (const auto& r : *rows) {
    // Filled by position, so the selected columns must keep the order of the AdminCommentRow
    // members.
    page.items.push_back({db::Int(r[0]), db::Int(r[1]), db::Text(r[2]), db::Text(r[3]),
                          db::Text(r[4]), db::Bool(r[5], false), db::TimeOr0(r[6]),
                          db::TimeOr0(r[7])});
  }
  return page;
}

// The JSON library finds this overload through the argument's namespace, so it must stay in the
// namespace of the struct.
void to_json(nlohmann::json& j, const UserSearchResult& v) {
  j = {{"uid", v.uid}, {"username", v.username}, {"level", v.level}, {"avatar", v.avatar}};
}

void to_json(nlohmann::json& j, const AdminCommentRow& v) {
  j = {{"id", v.id},     {"post_id", v.post_id},         {"post_title", v.post_title},
       {"body", v.body}, {"author_name", v.author_name}, {"is_deleted", v.is_deleted}};
  model::PutTime(j, "created_at", v.created_at);
  model::PutTime(j, "updated_at", v.updated_at);
}

// Not part of CommentStore, so callers need the concrete CommentRepo. The SQL text comes from the
// posts feature; the author must be bound first and the start day second.
Result<std::vector<model::TrendPoint>> CommentRepo::AggregateCommentsByAuthor(
    std::int64_t user_id, const std::string& since) {
  auto rows = db_.Exec(
      posts::DailySeriesSql({"comments"}, "created_at"),
      db::Args(user_id, since));
  if (!rows) return Fail(rows.error());
  return posts::TrendPointsOf(*rows);
}

}  // namespace lv::comments
