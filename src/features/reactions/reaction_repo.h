// The `post_likes` and `post_dislikes` tables, the posts' two counters, and
// the daily like summaries that become one notice per author and day.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "model/trend.h"

namespace lv::db {
class Querier;
}

namespace lv::reactions {

struct ReactionCounts {
  std::int64_t likes = 0;
  std::int64_t dislikes = 0;
};

class ReactionStore {
 public:
  virtual ~ReactionStore() = default;

  virtual std::unique_ptr<ReactionStore> WithTx(db::Querier& tx) = 0;

  // Holds, until the transaction ends, the lock of one member's reaction to
  // one post: toggles of the same pair run one after the other.
  [[nodiscard]] virtual Result<void> LockReaction(std::int64_t user_id, std::int64_t post_id) = 0;

  [[nodiscard]] virtual Result<bool> HasLike(std::int64_t user_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<bool> HasDislike(std::int64_t user_id, std::int64_t post_id) = 0;
  // True when a row was inserted (false: it was there already).
  [[nodiscard]] virtual Result<bool> CreateLike(std::int64_t user_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<bool> CreateDislike(std::int64_t user_id, std::int64_t post_id) = 0;
  // True when a row was deleted.
  [[nodiscard]] virtual Result<bool> DeleteLike(std::int64_t user_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<bool> DeleteDislike(std::int64_t user_id, std::int64_t post_id) = 0;
  [[nodiscard]] virtual Result<void> IncrPostLikes(std::int64_t post_id, int delta) = 0;
  [[nodiscard]] virtual Result<void> IncrPostDislikes(std::int64_t post_id, int delta) = 0;
  // The counters of a live post; zeros when there is none.
  [[nodiscard]] virtual Result<ReactionCounts> GetPostCounts(std::int64_t post_id) = 0;

  // Appends `liker_uid` to the author's summary of `date` (YYYY-MM-DD),
  // creating it when it is the day's first like. One statement: likes that
  // land together are all kept.
  [[nodiscard]] virtual Result<void> UpsertDailyLikeSummary(std::int64_t author_uid,
                                                            const std::string& date,
                                                            std::int64_t liker_uid) = 0;
};

class ReactionRepo final : public ReactionStore {
 public:
  explicit ReactionRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<ReactionStore> WithTx(db::Querier& tx) override;
  Result<void> LockReaction(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> HasLike(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> HasDislike(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> CreateLike(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> CreateDislike(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> DeleteLike(std::int64_t user_id, std::int64_t post_id) override;
  Result<bool> DeleteDislike(std::int64_t user_id, std::int64_t post_id) override;
  Result<void> IncrPostLikes(std::int64_t post_id, int delta) override;
  Result<void> IncrPostDislikes(std::int64_t post_id, int delta) override;
  Result<ReactionCounts> GetPostCounts(std::int64_t post_id) override;
  Result<void> UpsertDailyLikeSummary(std::int64_t author_uid, const std::string& date,
                                      std::int64_t liker_uid) override;

  // Per day, from the start of `since` (YYYY-MM-DD), over the author's posts.
  [[nodiscard]] Result<std::vector<model::TrendPoint>> AggregateLikesByAuthor(
      std::int64_t user_id, const std::string& since);

 private:
  Result<bool> Exists(const char* table, std::int64_t user_id, std::int64_t post_id);
  Result<bool> Insert(const char* table, std::int64_t user_id, std::int64_t post_id);
  Result<bool> Remove(const char* table, std::int64_t user_id, std::int64_t post_id);
  Result<void> Add(const char* column, std::int64_t post_id, int delta);

  db::Querier& db_;
};

}  // namespace lv::reactions
