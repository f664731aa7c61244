// The `notifications` table, and the daily like summaries that turn into
// notifications. Lists are newest first (id breaks ties of one instant);
// soft-deleted rows are never read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/social.h"

namespace lv::db {
class Querier;
}

namespace lv::notifications {

// Which notification types a read covers.
struct TypeFilter {
  enum class Mode { kOnly, kExcept };
  Mode mode = Mode::kExcept;
  std::vector<std::string> types;

  static TypeFilter Only(std::vector<std::string> types) { return {Mode::kOnly, std::move(types)}; }
  static TypeFilter Except(std::vector<std::string> types) {
    return {Mode::kExcept, std::move(types)};
  }
};

class NotificationStore {
 public:
  virtual ~NotificationStore() = default;

  // A store bound to the transaction `tx`.
  virtual std::unique_ptr<NotificationStore> WithTx(db::Querier& tx) = 0;

  // Inserts an unread notification; created_at is the database's now().
  [[nodiscard]] virtual Result<void> Create(const model::Notification& n) = 0;
  [[nodiscard]] virtual Result<std::vector<model::Notification>> List(std::int64_t user_id,
                                                                      const TypeFilter& filter,
                                                                      std::int64_t offset,
                                                                      std::int64_t limit) = 0;
  [[nodiscard]] virtual Result<std::int64_t> Count(std::int64_t user_id,
                                                   const TypeFilter& filter) = 0;
  [[nodiscard]] virtual Result<std::int64_t> CountUnread(std::int64_t user_id,
                                                         const TypeFilter& filter) = 0;
  // Marks the member's own notification `id`; another member's id or a
  // missing one changes nothing and succeeds.
  [[nodiscard]] virtual Result<void> MarkRead(std::int64_t id, std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<void> MarkAllRead(std::int64_t user_id) = 0;

  // Marks every summary of `author_uid` not yet notified as notified and
  // returns them. One statement: two readers never claim the same summary.
  [[nodiscard]] virtual Result<std::vector<model::DailyLikeSummary>> ClaimLikeSummaries(
      std::int64_t author_uid) = 0;

  // ErrNoRows when the member does not exist.
  [[nodiscard]] virtual Result<std::string> GetUsernameByID(std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<std::string> GetNotifyPrefs(std::int64_t user_id) = 0;
  // Writes users.notify_prefs only.
  [[nodiscard]] virtual Result<void> SetNotifyPrefs(std::int64_t user_id,
                                                    const std::string& prefs) = 0;
};

class NotificationRepo final : public NotificationStore {
 public:
  explicit NotificationRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<NotificationStore> WithTx(db::Querier& tx) override;
  Result<void> Create(const model::Notification& n) override;
  Result<std::vector<model::Notification>> List(std::int64_t user_id, const TypeFilter& filter,
                                                std::int64_t offset, std::int64_t limit) override;
  Result<std::int64_t> Count(std::int64_t user_id, const TypeFilter& filter) override;
  Result<std::int64_t> CountUnread(std::int64_t user_id, const TypeFilter& filter) override;
  Result<void> MarkRead(std::int64_t id, std::int64_t user_id) override;
  Result<void> MarkAllRead(std::int64_t user_id) override;
  Result<std::vector<model::DailyLikeSummary>> ClaimLikeSummaries(std::int64_t author_uid) override;
  Result<std::string> GetUsernameByID(std::int64_t user_id) override;
  Result<std::string> GetNotifyPrefs(std::int64_t user_id) override;
  Result<void> SetNotifyPrefs(std::int64_t user_id, const std::string& prefs) override;

 private:
  Result<std::int64_t> CountWhere(std::int64_t user_id, const TypeFilter& filter, bool unread);

  db::Querier& db_;
};

}  // namespace lv::notifications
