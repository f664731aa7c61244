// The `posts` table and the read logs that count views.
//
// Every list reads the rows that are not soft-deleted, joined with the
// author's user name, first counting the matches and then reading one page.
// Two orders exist: the public order (global pins first, then other pins by
// pin time, then newest first) and the back-office order (posts waiting
// for review, new or revised, first; then newest first).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "model/post.h"
#include "model/trend.h"

namespace lv::db {
class Querier;
}

namespace lv::posts {

// One page of posts and the number of rows matching the query.
struct PostPage {
  std::vector<model::Post> posts;
  std::int64_t total = 0;
};

// A writer's post counts (the creator studio's overview).
struct PostOverview {
  std::int64_t total_posts = 0;
  std::int64_t draft_count = 0;
  std::int64_t pending_count = 0;
  std::int64_t approved_count = 0;
  std::int64_t rejected_count = 0;
  std::int64_t total_views = 0;
};

// What the publish scheduler needs: the approved posts whose publish time
// has come, and clearing that time once they are published.
class ScheduledPostStore {
 public:
  virtual ~ScheduledPostStore() = default;
  [[nodiscard]] virtual Result<std::vector<model::Post>> FindScheduledDue() = 0;
  // Sets scheduled_at to NULL (and updated_at to now) of live post `id`,
  // touching no other column; ErrPostNotFound when the post is gone.
  [[nodiscard]] virtual Result<void> ClearSchedule(std::int64_t id) = 0;
};

// The groups of columns a save writes; each operation names the groups it
// owns, so an operation never writes back what it did not change.
enum class PostFields : unsigned {
  kText = 1,    // title, body, excerpt, the pending revision and what it brings
  kAttrs = 2,   // category, visibility, type, reprint, declaration, schedule
  kReview = 4,  // status, reject_reason
  kLock = 8,    // is_locked, lock_reason
  kPin = 16,    // pin_type, pinned_at
};
constexpr PostFields operator|(PostFields a, PostFields b) {
  return static_cast<PostFields>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(PostFields set, PostFields f) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(f)) != 0;
}

// What the post rules need from the store. Single-row reads fail with
// ErrPostNotFound when no live row matches.
class PostStore {
 public:
  virtual ~PostStore() = default;

  // Approved, public, not scheduled for later; `keyword` (may be empty)
  // matches inside the title. Public order.
  // The same store working inside transaction `tx` (a unit of work).
  virtual std::unique_ptr<PostStore> WithTx(db::Querier& tx) = 0;

  [[nodiscard]] virtual Result<PostPage> FindPageable(const std::string& keyword,
                                                      std::int64_t offset, std::int64_t limit) = 0;
  // FindPageable without keyword, of one author. Public order.
  [[nodiscard]] virtual Result<PostPage> FindByUserID(std::int64_t user_id, std::int64_t offset,
                                                      std::int64_t limit) = 0;
  // Every post of one author, of one status when `status` is non-empty.
  // Public order.
  [[nodiscard]] virtual Result<PostPage> FindByUserIDAndStatus(std::int64_t user_id,
                                                               const std::string& status,
                                                               std::int64_t offset,
                                                               std::int64_t limit) = 0;
  // Every post, optionally by keyword and status. Back-office order.
  [[nodiscard]] virtual Result<PostPage> FindAdminPageable(const std::string& keyword,
                                                           const std::string& status,
                                                           std::int64_t offset,
                                                           std::int64_t limit) = 0;
  // Published posts holding a revision. Public order.
  [[nodiscard]] virtual Result<PostPage> FindPendingRevisions(const std::string& keyword,
                                                              std::int64_t offset,
                                                              std::int64_t limit) = 0;
  // The ids of every listed post (approved, public, not scheduled for later)
  // in the public order.
  [[nodiscard]] virtual Result<std::vector<std::int64_t>> FindListedIDs() = 0;
  // The listed posts among `ids`, with their authors' names, in no
  // particular order; ids no longer listed are left out.
  [[nodiscard]] virtual Result<std::vector<model::Post>> FindListedByIDs(
      const std::vector<std::int64_t>& ids) = 0;

  [[nodiscard]] virtual Result<model::Post> FindByID(std::int64_t id) = 0;
  [[nodiscard]] virtual Result<model::Post> FindByIDWithAuthor(std::int64_t id) = 0;

  // Inserts `post` (an empty visibility is stored as public, an empty post
  // type as original) and fills in its id, times and those defaults.
  [[nodiscard]] virtual Result<void> Create(model::Post& post) = 0;
  // Writes the `fields` of `post` when the live row still has post.version,
  // raising the version; updated_at becomes now. Counters are never written:
  // they change only by increments. ErrPostChanged when the row was written
  // since `post` was read, or is gone.
  [[nodiscard]] virtual Result<void> Save(const model::Post& post, PostFields fields) = 0;
  // Marks the live row `id` deleted; false when it was not live.
  [[nodiscard]] virtual Result<bool> SoftDelete(std::int64_t id) = 0;
  // Clears the deletion mark of row `id`, deleted or not; ErrPostNotFound when
  // there is no such row.
  [[nodiscard]] virtual Result<void> Restore(std::int64_t id) = 0;

  [[nodiscard]] virtual Result<PostOverview> GetOverviewByUserID(std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<std::int64_t> CountPostsByStatus(const std::string& status) = 0;
  // New posts awaiting review plus published posts with a revision.
  [[nodiscard]] virtual Result<std::int64_t> CountPending() = 0;

  // Logs a member's (or visitor's) first read of a post and raises the
  // post's views_count, in one statement. Returns whether the read counted:
  // false when the reader read this post before, or read any post less than
  // two seconds before `now`.
  [[nodiscard]] virtual Result<bool> RecordRead(std::int64_t user_id, std::int64_t post_id,
                                                TimePoint now) = 0;
  [[nodiscard]] virtual Result<bool> RecordGuestRead(const std::string& visitor_id,
                                                     std::int64_t post_id, TimePoint now) = 0;
  [[nodiscard]] virtual Result<void> IncrementViewsCount(std::int64_t post_id) = 0;
};

class PostRepo final : public PostStore, public ScheduledPostStore {
 public:
  explicit PostRepo(db::Querier& db) : db_(db) {}

  Result<PostPage> FindPageable(const std::string& keyword, std::int64_t offset,
                                std::int64_t limit) override;
  Result<PostPage> FindByUserID(std::int64_t user_id, std::int64_t offset,
                                std::int64_t limit) override;
  Result<PostPage> FindByUserIDAndStatus(std::int64_t user_id, const std::string& status,
                                         std::int64_t offset, std::int64_t limit) override;
  Result<PostPage> FindAdminPageable(const std::string& keyword, const std::string& status,
                                     std::int64_t offset, std::int64_t limit) override;
  Result<PostPage> FindPendingRevisions(const std::string& keyword, std::int64_t offset,
                                        std::int64_t limit) override;
  Result<std::vector<std::int64_t>> FindListedIDs() override;
  Result<std::vector<model::Post>> FindListedByIDs(const std::vector<std::int64_t>& ids) override;
  Result<std::vector<model::Post>> FindScheduledDue() override;
  Result<void> ClearSchedule(std::int64_t id) override;
  Result<model::Post> FindByID(std::int64_t id) override;
  Result<model::Post> FindByIDWithAuthor(std::int64_t id) override;
  Result<void> Create(model::Post& post) override;
  Result<void> Save(const model::Post& post, PostFields fields) override;
  std::unique_ptr<PostStore> WithTx(db::Querier& tx) override;
  Result<bool> SoftDelete(std::int64_t id) override;
  Result<void> Restore(std::int64_t id) override;
  Result<PostOverview> GetOverviewByUserID(std::int64_t user_id) override;
  Result<std::int64_t> CountPostsByStatus(const std::string& status) override;
  Result<std::int64_t> CountPending() override;
  // Every post not deleted, whatever its status.
  [[nodiscard]] Result<std::int64_t> CountLive();
  Result<bool> RecordRead(std::int64_t user_id, std::int64_t post_id, TimePoint now) override;
  Result<bool> RecordGuestRead(const std::string& visitor_id, std::int64_t post_id,
                               TimePoint now) override;
  // Raises views_count by one.
  Result<void> IncrementViewsCount(std::int64_t post_id);

  // Approved public posts of one author (the personal space).
  Result<std::int64_t> CountUserPosts(std::int64_t user_id);

  // Per day, from the start of `since` (YYYY-MM-DD), over the author's posts.
  [[nodiscard]] Result<std::vector<model::TrendPoint>> AggregateViewsByAuthor(
      std::int64_t user_id, const std::string& since);

 private:
  db::Querier& db_;
};

}  // namespace lv::posts
