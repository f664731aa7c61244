// The `comments` and `comment_mentions` tables. A deleted comment keeps its
// row with is_deleted set; lists leave it out, FindByID still reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "model/comment.h"
#include "model/trend.h"

namespace lv::db {
class Querier;
}

namespace lv::comments {

// A member offered by the mention picker; JSON keys uid, username, level,
// avatar.
struct UserSearchResult {
  std::int64_t uid = 0;
  std::string username;
  int level = 0;
  std::string avatar;
};

// A line of the back-office comment list.
struct AdminCommentRow {
  std::int64_t id = 0;
  std::int64_t post_id = 0;
  std::string post_title;
  std::string body;
  std::string author_name;
  bool is_deleted = false;
  TimePoint created_at{};
  TimePoint updated_at{};
};

template <class T>
struct CountedPage {
  std::vector<T> items;
  std::int64_t total = 0;
};

class CommentStore {
 public:
  virtual ~CommentStore() = default;

  // A store bound to the transaction `tx`.
  virtual std::unique_ptr<CommentStore> WithTx(db::Querier& tx) = 0;

  // Inserts post_id, parent_id, reply_to_uid, body and user_id; a comment
  // without parent becomes its own thread's root in the same statement. Fills
  // in id, root_id and the times.
  [[nodiscard]] virtual Result<void> Create(model::Comment& comment) = 0;
  // With the author's name and avatar; deleted rows too. ErrCommentNotFound.
  [[nodiscard]] virtual Result<model::Comment> FindByID(std::int64_t id) = 0;
  [[nodiscard]] virtual Result<std::string> GetUsernameByID(std::int64_t uid) = 0;
  [[nodiscard]] virtual Result<void> IncrCommentsCount(std::int64_t post_id) = 0;
  // Never below 0.
  [[nodiscard]] virtual Result<void> DecrCommentsCount(std::int64_t post_id) = 0;
  // True when this call flagged the comment; false when it already was.
  [[nodiscard]] virtual Result<bool> SoftDelete(std::int64_t id) = 0;

  // Visible roots of a post, newest first, with replies_count.
  [[nodiscard]] virtual Result<CountedPage<model::Comment>> FindRootComments(
      std::int64_t post_id, std::int64_t offset, std::int64_t limit) = 0;
  // Visible replies of a thread, oldest first, with reply_to_name; a
  // negative limit reads them all.
  [[nodiscard]] virtual Result<CountedPage<model::Comment>> FindReplies(std::int64_t root_id,
                                                                        std::int64_t offset,
                                                                        std::int64_t limit) = 0;
  // Fills `mentions` of every listed comment.
  [[nodiscard]] virtual Result<void> LoadMentions(std::vector<model::Comment>& comments) = 0;
  // False when the member is already recorded for the comment.
  [[nodiscard]] virtual Result<bool> CreateMention(const model::CommentMention& mention) = 0;

  // Live members with at least `min_exp` whose name contains `keyword`, the
  // most experienced first; with a follower id, those that member follows
  // come before the rest.
  [[nodiscard]] virtual Result<std::vector<UserSearchResult>> SearchUsersByExp(
      const std::string& keyword, std::int64_t min_exp, std::int64_t limit,
      std::int64_t follower_uid) = 0;
  // Newest first; the keyword matches body, author name or post title.
  [[nodiscard]] virtual Result<CountedPage<AdminCommentRow>> ListAllComments(
      const std::string& keyword, bool show_deleted, std::int64_t offset, std::int64_t limit) = 0;
};

class CommentRepo final : public CommentStore {
 public:
  explicit CommentRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<CommentStore> WithTx(db::Querier& tx) override;
  Result<void> Create(model::Comment& comment) override;
  Result<model::Comment> FindByID(std::int64_t id) override;
  Result<std::string> GetUsernameByID(std::int64_t uid) override;
  Result<void> IncrCommentsCount(std::int64_t post_id) override;
  Result<void> DecrCommentsCount(std::int64_t post_id) override;
  Result<bool> SoftDelete(std::int64_t id) override;
  Result<CountedPage<model::Comment>> FindRootComments(std::int64_t post_id, std::int64_t offset,
                                                       std::int64_t limit) override;
  Result<CountedPage<model::Comment>> FindReplies(std::int64_t root_id, std::int64_t offset,
                                                  std::int64_t limit) override;
  Result<void> LoadMentions(std::vector<model::Comment>& comments) override;
  Result<bool> CreateMention(const model::CommentMention& mention) override;
  Result<std::vector<UserSearchResult>> SearchUsersByExp(const std::string& keyword,
                                                         std::int64_t min_exp, std::int64_t limit,
                                                         std::int64_t follower_uid) override;
  Result<CountedPage<AdminCommentRow>> ListAllComments(const std::string& keyword,
                                                       bool show_deleted, std::int64_t offset,
                                                       std::int64_t limit) override;

  // Per day, from the start of `since` (YYYY-MM-DD), over the author's posts.
  [[nodiscard]] Result<std::vector<model::TrendPoint>> AggregateCommentsByAuthor(
      std::int64_t user_id, const std::string& since);

 private:
  Result<void> CountReplies(std::vector<model::Comment>& roots);

  db::Querier& db_;
};

void to_json(nlohmann::json& j, const UserSearchResult& v);
void to_json(nlohmann::json& j, const AdminCommentRow& v);

}  // namespace lv::comments
