/*
 * Turns events in a member's account into stored notifications and reads them back as pages,
 * unread counts and switches. The moderation and follow notices build their text here and go
 * through Notify, which logs a failed insert, while Create hands the failure back to its caller.
 * Likes take another path: opening a list first claims the gathered days and writes one notice for
 * each, then counts and reads. Switches are applied only when reading, by turning the disabled
 * types into a filter, so creating a notification never consults them.
 */
#include "features/notifications/notification_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "common/paging.h"
#include "db/querier.h"
#include "features/notifications/notify_prefs.h"
#include "model/display_names.h"

namespace lv::notifications {
namespace {

// "，理由：R" when a reason was given.
std::string ReasonSuffix(const std::string& reason) {
  // The separator is part of the result, so callers can append it without testing the reason
  // themselves.
  return reason.empty() ? "" : "，理由：" + reason;
}

// The audit type's display name, or the code itself when it has none.
std::string AuditTypeLabel(const std::string& audit_type) {
  // An empty name means the type is unknown to the lookup; falling back to the code keeps the
  // sentence from losing its subject.
  std::string name = model::AuditTypeName(audit_type);
  return name.empty() ? audit_type : name;
}

// Likers are listed once per like, so a member who liked twice counts twice.
std::int64_t LikeCount(const std::string& liker_uids) {
  // Without this check an empty list would count as one like, since the count below is commas plus
  // one.
  if (liker_uids.empty()) return 0;
  // For "7,9,7" there are two commas, so the result is 3, although only two members are involved.
  return std::count(liker_uids.begin(), liker_uids.end(), ',') + 1;
}

}  // namespace

const Error ErrUnknownNotifyType("无效的通知类型");

// The lists serve as Only filters in ListByCategory. A type added to the model appears under a tab
// only once it is named here, though the unfiltered list shows it straight away, because that list
// works by exclusion.
std::optional<std::vector<std::string>> CategoryTypes(const std::string& category) {
  using namespace model;  // NOLINT: the type names read as a table
  if (category == "mention") {
    return std::vector<std::string>{kNotifyComment, kNotifyCommentReply, kNotifyCommentMention};
  }
  if (category == "like") return std::vector<std::string>{kNotifyLikeAggregated};
  if (category == "follow") return std::vector<std::string>{kNotifyFollow};
  if (category == "system") {
    return std::vector<std::string>{kNotifyAuditApproved, kNotifyAuditRejected, kNotifyPostApproved,
                                    kNotifyPostRejected,  kNotifyPostLocked,    kNotifyPostUnlocked,
                                    kNotifyLevelUp};
  }
  // Kept apart from an empty list so a caller can tell an unknown tab from one without types;
  // ListByCategory treats the two alike.
  return std::nullopt;
}

// Goes through store_, outside any transaction opened here, and returns the insert's error, unlike
// the Notify family. NotifyGatheredLikes therefore can't use it and writes through its own store.
Result<void> NotificationService::Create(std::int64_t user_id, const std::string& notify_type,
                                         const std::string& title, const std::string& content,
                                         std::optional<std::int64_t> related_id,
                                         std::optional<std::int64_t> comment_id) {
  model::Notification n;
  n.user_id = user_id;
  n.notify_type = notify_type;
  n.title = title;
  n.content = content;
  n.related_id = related_id;
  n.comment_id = comment_id;
  return store_.Create(n);
}

// Shared end of the moderation and follow notices. They carry no comment id, and the error stops
// here, because the action being reported has already happened and must not appear to fail.
void NotificationService::Notify(std::int64_t user_id, const char* type, const std::string& title,
                                 const std::string& content,
                                 std::optional<std::int64_t> related_id) {
  if (auto ok = Create(user_id, type, title, content, related_id, std::nullopt); !ok) {
    log::Printf("[Notification] {} for user {} not stored: {}", type, user_id,
                ok.error().message());
  }
}

void NotificationService::NotifyAuditApproved(std::int64_t user_id, const std::string& audit_type,
                                              std::int64_t related_id) {
  Notify(user_id, model::kNotifyAuditApproved, "审核已通过",
         "你的" + AuditTypeLabel(audit_type) + "修改已通过审核", related_id);
}

void NotificationService::NotifyAuditRejected(std::int64_t user_id, const std::string& audit_type,
                                              const std::string& reason, std::int64_t related_id) {
  // With no reason the sentence simply ends after the refusal; otherwise the suffix carries it on.
  Notify(user_id, model::kNotifyAuditRejected, "审核未通过",
         "你的" + AuditTypeLabel(audit_type) + "修改被拒绝" + ReasonSuffix(reason), related_id);
}

void NotificationService::NotifyPostApproved(std::int64_t user_id, const std::string& title,
                                             std::int64_t post_id) {
  Notify(user_id, model::kNotifyPostApproved, "稿件审核通过",
         "你的稿件《" + title + "》已通过审核，现已公开发布", post_id);
}

void NotificationService::NotifyPostRejected(std::int64_t user_id, const std::string& title,
                                             const std::string& reason, std::int64_t post_id) {
  Notify(user_id, model::kNotifyPostRejected, "稿件审核未通过",
         "你的稿件《" + title + "》未通过审核" + ReasonSuffix(reason), post_id);
}

void NotificationService::NotifyPostLocked(std::int64_t user_id, const std::string& title,
                                           const std::string& reason, std::int64_t post_id) {
  Notify(user_id, model::kNotifyPostLocked, "稿件被锁定",
         "你的稿件《" + title + "》已被锁定" + ReasonSuffix(reason), post_id);
}

void NotificationService::NotifyPostUnlocked(std::int64_t user_id, const std::string& title,
                                             std::int64_t post_id) {
  Notify(user_id, model::kNotifyPostUnlocked, "稿件被解除锁定",
         "你的稿件《" + title + "》已被解除锁定", post_id);
}

void NotificationService::NotifyFollow(std::int64_t follower_id, std::int64_t followee_id) {
  auto name = store_.GetUsernameByID(follower_id);
  // A failed lookup and an empty name are handled alike: the follow is still announced, under a
  // generic name.
  std::string who = name && !name->empty() ? *name : "一位用户";
  // The related id is the follower here, not a post as in the post notices, so readers must
  // interpret it by the notification type.
  Notify(followee_id, model::kNotifyFollow, "关注通知", who + " 关注了你", follower_id);
}

void NotificationService::NotifyGatheredLikes(std::int64_t user_id) {
  // Claiming the days and writing their notices commit together: a day is
  // never marked without its notice, nor noticed twice by two readers.
  auto ok = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    // Both the claim and the inserts must use this store. Going through store_ would put them
    // outside the transaction and break the pairing described above.
    auto store = store_.WithTx(tx);
    auto days = store->ClaimLikeSummaries(user_id);
    if (!days) return Fail(days.error());
    // One notice per claimed day: three days waiting give three notices, each with its own count.
    // With nothing to claim the loop is skipped and the transaction succeeds without an insert.
    for (const auto& day : *days) {
      model::Notification n;
      n.user_id = user_id;
      n.notify_type = model::kNotifyLikeAggregated;
      n.title = "点赞汇总通知";
      n.content = fmt::format("你的文章被 {} 人点赞了", LikeCount(day.liker_uids));
      // The first failed insert ends the loop and is passed out as the transaction's result, so
      // the remaining days are not attempted.
      if (auto created = store->Create(n); !created) return created;
    }
    return {};
  });
  // Only logged, so ListFiltered goes on to show the notifications that are already stored.
  if (!ok) {
    log::Printf("[Notification] like summaries of user {} not noticed: {}", user_id,
                ok.error().message());
  }
}

// When the switches can't be read nothing counts as disabled, so a failure shows too much rather
// than hiding notifications.
std::vector<std::string> NotificationService::DisabledTypes(std::int64_t user_id) {
  auto raw = store_.GetNotifyPrefs(user_id);
  if (!raw) return {};
  return DisabledNotifyTypes(*raw);
}

Result<NotificationPage> NotificationService::ListFiltered(std::int64_t user_id,
                                                           const TypeFilter& filter,
                                                           std::int64_t page,
                                                           std::int64_t page_size) {
  // Must come before the count and the list, so that notices written now are included in the
  // total, the page and the unread number.
  NotifyGatheredLikes(user_id);
  // Both values are normalised before use, since the offset, the limit and the page total must
  // agree. Page 0 with size 20 is read as page 1 with size 20.
  page = std::max<std::int64_t>(page, 1);
  page_size = common::EffectivePageSize(page_size);
  NotificationPage out;
  out.page = page;
  // An Only filter without types can match nothing, so the queries are skipped and the total stays
  // 0. An empty Except filter is the opposite case, excluding nothing, and must reach the store.
  if (filter.mode != TypeFilter::Mode::kOnly || !filter.types.empty()) {
    auto total = store_.Count(user_id, filter);
    if (!total) return Fail(total.error());
    out.total = *total;
    auto items = store_.List(user_id, filter, common::PageOffset(page, page_size), page_size);
    if (!items) return Fail(items.error());
    out.items = std::move(*items);
  }
  out.total_pages = common::TotalPages(out.total, page_size);
  // The unread number ignores the tab's filter and covers the types left switched on, so it is the
  // same on every tab. If counting fails the page is still returned, with 0.
  out.unread = CountUnread(user_id).value_or(0);
  return out;
}

Result<NotificationPage> NotificationService::List(std::int64_t user_id, std::int64_t page,
                                                   std::int64_t page_size) {
  return ListFiltered(user_id, TypeFilter::Except(DisabledTypes(user_id)), page, page_size);
}

Result<NotificationPage> NotificationService::ListByCategory(std::int64_t user_id,
                                                             const std::string& category,
                                                             std::int64_t page,
                                                             std::int64_t page_size) {
  auto types = CategoryTypes(category);
  // An unknown tab becomes an Only filter with no types, which ListFiltered answers with an empty
  // page instead of an error.
  return ListFiltered(user_id, TypeFilter::Only(types.value_or(std::vector<std::string>{})), page,
                      page_size);
}

Result<std::int64_t> NotificationService::CountUnread(std::int64_t user_id) {
  return store_.CountUnread(user_id, TypeFilter::Except(DisabledTypes(user_id)));
}

Result<void> NotificationService::MarkRead(std::int64_t id, std::int64_t user_id) {
  return store_.MarkRead(id, user_id);
}

Result<void> NotificationService::MarkAllRead(std::int64_t user_id) {
  return store_.MarkAllRead(user_id);
}

// Reports a failed read, unlike DisabledTypes, because UpdateNotifyPref builds its write on this
// result.
Result<NotifyPrefs> NotificationService::GetNotifyPrefs(std::int64_t user_id) {
  auto raw = store_.GetNotifyPrefs(user_id);
  if (!raw) return Fail(raw.error());
  return ParseNotifyPrefs(*raw);
}

Result<void> NotificationService::UpdateNotifyPref(std::int64_t user_id, const std::string& key,
                                                   bool enabled) {
  const auto& kinds = SwitchableNotifyTypes();
  // Checked before anything is read, so an unsupported key never reaches the stored map.
  if (std::find(kinds.begin(), kinds.end(), key) == kinds.end()) {
    return Fail(ErrUnknownNotifyType);
  }
  auto prefs = GetNotifyPrefs(user_id);
  // Stopping here keeps a failed read from overwriting the member's saved switches with defaults.
  if (!prefs) return Fail(prefs.error());
  (*prefs)[key] = enabled;
  nlohmann::json stored = nlohmann::json::object();  // std::map keeps the keys sorted
  // The map holds the defaults as well as the stored keys, so the first change writes out every
  // switchable kind explicitly. Unknown keys that were stored as booleans survive the rewrite.
  for (const auto& [k, v] : *prefs) stored[k] = v;
  return store_.SetNotifyPrefs(user_id, stored.dump());
}

}  // namespace lv::notifications
