/*
 * Toggles follow rows, keeps both members' counts in step with them, and reads statuses and pages
 * of followers or followed members. Toggle writes through a store bound to one transaction and
 * turns to the notifier afterwards. The reads go straight to store_, and both list methods share
 * ListOf, which settles what the viewer may see before it picks a query.
 */
#include "features/follows/follow_service.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "common/paging.h"
#include "db/querier.h"
#include "features/notifications/notification_service.h"

namespace lv::follows {

const Error ErrFollowSelf("不能关注自己");
const Error ErrFollowUserNotFound("用户不存在");

Result<bool> FollowService::Toggle(std::int64_t follower_id, std::int64_t followee_id) {
  if (follower_id == followee_id) return Fail(ErrFollowSelf);
  bool following = false;
  bool created = false;
  auto ok = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    auto store = store_.WithTx(tx);
    // Both locks come before the delete, so the existence test and the count changes below run
    // while they are held.
    if (auto locked = store->LockPair(follower_id, followee_id); !locked) return locked;
    if (auto locked = store->LockMembers(follower_id, followee_id); !locked) return locked;
    // The delete doubles as the test for an existing follow. If it removed a row, delta stays -1,
    // following stays false and the member check is skipped, so a follow of a deleted member can
    // still be withdrawn.
    auto removed = store->Delete(follower_id, followee_id);
    if (!removed) return Fail(removed.error());
    int delta = -1;
    if (!*removed) {
      auto live = store->IsLiveUser(followee_id);
      if (!live) return Fail(live.error());
      if (!*live) return Fail(ErrFollowUserNotFound);
      auto inserted = store->Create(follower_id, followee_id);
      if (!inserted) return Fail(inserted.error());
      following = true;
      created = *inserted;
      // No row was inserted, so the counts must stay as they are; the caller still gets true.
      if (!created) return {};
      delta = 1;
    }
    // Both counts move by the same delta: from 4 followed and 9 followers, a new follow gives 5
    // and 10, and taking it back gives 4 and 9 again.
    if (auto counted = store->IncrFollowingCount(follower_id, delta); !counted) return counted;
    return store->IncrFollowersCount(followee_id, delta);
  });
  if (!ok) return Fail(ok.error());
  // Runs after the transaction has succeeded, so a failed one sends no notice. An unfollow or an
  // already existing row leaves created false.
  if (created && notifier_) notifier_->NotifyFollow(follower_id, followee_id);
  return following;
}

Result<FollowStatus> FollowService::GetStatus(std::int64_t viewer_id, std::int64_t target_id) {
  FollowStatus status;
  if (viewer_id == 0) return status;
  auto mine = store_.Exists(viewer_id, target_id);
  if (!mine) return Fail("查询我是否关注", mine.error());
  auto theirs = store_.Exists(target_id, viewer_id);
  if (!theirs) return Fail("查询对方是否关注", theirs.error());
  status.i_follow = *mine;
  status.they_follow = *theirs;
  return status;
}

Result<FollowListResult> FollowService::ListOf(bool followers, std::int64_t user_id,
                                               std::int64_t viewer_id, std::int64_t page,
                                               std::int64_t page_size) {
  FollowListResult out;
  auto switches = store_.GetListSwitches(user_id);
  if (switches) {
    out.list_public = followers ? switches->followers_public : switches->following_public;
  } else {
    log::Printf("[FollowService] list switches of uid={} unreadable: {}, fallback to public",
                user_id, switches.error().message());
  }
  out.page = std::max<std::int64_t>(page, 1);
  // Overwritten so that the offset, the query and total_pages use one size: a requested 500 counts
  // as 20 in all three.
  page_size = common::EffectivePageSize(page_size);
  out.accessible = out.list_public || viewer_id == user_id;
  if (out.accessible) {
    std::int64_t offset = common::PageOffset(out.page, page_size);
    auto listed = followers ? store_.ListFollowers(user_id, offset, page_size)
                            : store_.ListFollowing(user_id, offset, page_size);
    if (!listed) return Fail(followers ? "查询粉丝列表" : "查询关注列表", listed.error());
    out.items = std::move(listed->items);
    out.total = listed->total;
  } else {
    // items stays empty for a hidden list, but total is still counted, since total_pages is worked
    // out from it.
    auto total = followers ? store_.CountFollowers(user_id) : store_.CountFollowing(user_id);
    if (!total) return Fail(followers ? "查询粉丝数" : "查询关注数", total.error());
    out.total = *total;
  }
  out.total_pages = common::TotalPages(out.total, page_size);
  return out;
}

Result<FollowListResult> FollowService::ListFollowers(std::int64_t user_id, std::int64_t viewer_id,
                                                      std::int64_t page, std::int64_t page_size) {
  return ListOf(true, user_id, viewer_id, page, page_size);
}

Result<FollowListResult> FollowService::ListFollowing(std::int64_t user_id, std::int64_t viewer_id,
                                                      std::int64_t page, std::int64_t page_size) {
  return ListOf(false, user_id, viewer_id, page, page_size);
}

Result<std::int64_t> FollowService::FollowersCount(std::int64_t user_id) {
  return store_.GetFollowersCount(user_id);
}

void to_json(nlohmann::json& j, const FollowStatus& v) {
  j = {{"i_follow", v.i_follow}, {"they_follow", v.they_follow}};
}

void to_json(nlohmann::json& j, const FollowListResult& v) {
  j = {{"items", v.items},
       {"total", v.total},
       {"page", v.page},
       {"total_pages", v.total_pages},
       {"list_public", v.list_public},
       {"accessible", v.accessible}};
}

}  // namespace lv::follows
