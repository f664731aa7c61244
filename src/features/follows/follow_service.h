// Following members. Each member row carries running counts of followers
// and followed members, moved in the same transaction as the follow rows;
// one pair's toggles run one at a time, so racing clicks never leave a
// count apart from its rows. A new follow notifies the member followed.
//
// Who may see the lists: the member always; others when the member's switch
// for that list is on (follower_list_public for the followers,
// follow_list_public for the members followed). A hidden list still shows
// its total.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "base/error.h"
#include "features/follows/follow_repo.h"
#include "model/social.h"

namespace lv::db {
class Querier;
}
namespace lv::notifications {
class FollowNotifier;
}

namespace lv::follows {

extern const Error ErrFollowSelf;          // "不能关注自己"
extern const Error ErrFollowUserNotFound;  // "用户不存在"

// JSON keys i_follow, they_follow.
struct FollowStatus {
  bool i_follow = false;
  bool they_follow = false;
};

// JSON keys items, total, page, total_pages, list_public, accessible.
struct FollowListResult {
  std::vector<model::UserFollow> items;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t total_pages = 0;
  bool list_public = true;
  bool accessible = true;
};

class FollowService {
 public:
  FollowService(db::Querier& db, FollowStore& store) : db_(db), store_(store) {}

  // Installed at wiring; no notices while absent.
  void SetNotifier(notifications::FollowNotifier* notifier) { notifier_ = notifier; }

  // True when the follower now follows. Following oneself is ErrFollowSelf;
  // a member that does not exist (or is deleted) is ErrFollowUserNotFound,
  // unless the call takes an existing follow back.
  [[nodiscard]] Result<bool> Toggle(std::int64_t follower_id, std::int64_t followee_id);
  // Both false for a visitor (viewer 0).
  [[nodiscard]] Result<FollowStatus> GetStatus(std::int64_t viewer_id, std::int64_t target_id);
  // Paging: a page below 1 is 1, a size outside 1..100 is 20.
  [[nodiscard]] Result<FollowListResult> ListFollowers(std::int64_t user_id, std::int64_t viewer_id,
                                                       std::int64_t page, std::int64_t page_size);
  [[nodiscard]] Result<FollowListResult> ListFollowing(std::int64_t user_id, std::int64_t viewer_id,
                                                       std::int64_t page, std::int64_t page_size);
  [[nodiscard]] Result<std::int64_t> FollowersCount(std::int64_t user_id);

 private:
  Result<FollowListResult> ListOf(bool followers, std::int64_t user_id, std::int64_t viewer_id,
                                  std::int64_t page, std::int64_t page_size);

  db::Querier& db_;
  FollowStore& store_;
  notifications::FollowNotifier* notifier_ = nullptr;
};

void to_json(nlohmann::json& j, const FollowStatus& v);
void to_json(nlohmann::json& j, const FollowListResult& v);

}  // namespace lv::follows
