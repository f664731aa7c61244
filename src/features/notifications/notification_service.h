// The message centre's notifications: created by the features that act on a
// member's content or account, read, counted and marked by the member.
//
// Likes are not notified one by one: the reactions feature gathers each
// author's likers per day, and every gathered day becomes one notice the
// next time the author opens the message centre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "features/notifications/notification_repo.h"
#include "features/notifications/notify_prefs.h"
#include "features/posts/post_service.h"
#include "model/social.h"

namespace lv::db {
class Querier;
}

namespace lv::notifications {

extern const Error ErrUnknownNotifyType;  // "无效的通知类型"

// Creating one notification; what comments, levels and energy use.
class Notifier {
 public:
  virtual ~Notifier() = default;
  [[nodiscard]] virtual Result<void> Create(std::int64_t user_id, const std::string& notify_type,
                                            const std::string& title, const std::string& content,
                                            std::optional<std::int64_t> related_id,
                                            std::optional<std::int64_t> comment_id) = 0;
};

// The notice of a new follower; what follows use.
class FollowNotifier {
 public:
  virtual ~FollowNotifier() = default;
  virtual void NotifyFollow(std::int64_t follower_id, std::int64_t followee_id) = 0;
};

// A page of a member's notifications; JSON keys items, total, page,
// total_pages, unread.
struct NotificationPage {
  std::vector<model::Notification> items;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t total_pages = 0;
  std::int64_t unread = 0;
};

// The message centre's tabs: each names the types it lists; nullopt for a
// tab that does not exist. "all" is not among them: it lists every type the
// member has not switched off.
std::optional<std::vector<std::string>> CategoryTypes(const std::string& category);

class NotificationService final : public Notifier,
                                  public FollowNotifier,
                                  public posts::PostNotifier {
 public:
  // `db` runs the like aggregation as one transaction; `store` must be bound
  // to the same database.
  NotificationService(db::Querier& db, NotificationStore& store) : db_(db), store_(store) {}

  Result<void> Create(std::int64_t user_id, const std::string& notify_type,
                      const std::string& title, const std::string& content,
                      std::optional<std::int64_t> related_id,
                      std::optional<std::int64_t> comment_id) override;

  // The notices below never fail their caller: a notice that cannot be
  // stored is logged and lost.
  void NotifyAuditApproved(std::int64_t user_id, const std::string& audit_type,
                           std::int64_t related_id);
  void NotifyAuditRejected(std::int64_t user_id, const std::string& audit_type,
                           const std::string& reason, std::int64_t related_id);
  void NotifyPostApproved(std::int64_t user_id, const std::string& title,
                          std::int64_t post_id) override;
  void NotifyPostRejected(std::int64_t user_id, const std::string& title, const std::string& reason,
                          std::int64_t post_id) override;
  void NotifyPostLocked(std::int64_t user_id, const std::string& title, const std::string& reason,
                        std::int64_t post_id) override;
  void NotifyPostUnlocked(std::int64_t user_id, const std::string& title,
                          std::int64_t post_id) override;
  void NotifyFollow(std::int64_t follower_id, std::int64_t followee_id) override;

  // Every type the member has not switched off. Turns gathered likes into
  // notices first. Paging: a page below 1 is 1, a size outside 1..100 is 20.
  [[nodiscard]] Result<NotificationPage> List(std::int64_t user_id, std::int64_t page,
                                              std::int64_t page_size);
  // One tab's types, switched off or not; an unknown tab lists nothing.
  [[nodiscard]] Result<NotificationPage> ListByCategory(std::int64_t user_id,
                                                        const std::string& category,
                                                        std::int64_t page, std::int64_t page_size);
  // Unread notifications of the types the member has not switched off.
  [[nodiscard]] Result<std::int64_t> CountUnread(std::int64_t user_id);
  [[nodiscard]] Result<void> MarkRead(std::int64_t id, std::int64_t user_id);
  [[nodiscard]] Result<void> MarkAllRead(std::int64_t user_id);

  // The member's switches over the defaults (see ParseNotifyPrefs).
  [[nodiscard]] Result<NotifyPrefs> GetNotifyPrefs(std::int64_t user_id);
  // Sets one switchable kind; the whole map is stored back, keys sorted.
  // ErrUnknownNotifyType for a key that is not switchable.
  [[nodiscard]] Result<void> UpdateNotifyPref(std::int64_t user_id, const std::string& key,
                                              bool enabled);

 private:
  void Notify(std::int64_t user_id, const char* type, const std::string& title,
              const std::string& content, std::optional<std::int64_t> related_id);
  // One notice per gathered day of likes; best effort.
  void NotifyGatheredLikes(std::int64_t user_id);
  std::vector<std::string> DisabledTypes(std::int64_t user_id);
  Result<NotificationPage> ListFiltered(std::int64_t user_id, const TypeFilter& filter,
                                        std::int64_t page, std::int64_t page_size);

  db::Querier& db_;
  NotificationStore& store_;
};

}  // namespace lv::notifications
