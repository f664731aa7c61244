// The `user_follows` table and the members' follow counters and list
// switches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "model/social.h"

namespace lv::db {
class Querier;
}

namespace lv::follows {

// The privacy switches of a member's two lists.
struct ListSwitches {
  bool following_public = true;  // users.follow_list_public
  bool followers_public = true;  // users.follower_list_public
};

struct FollowPage {
  std::vector<model::UserFollow> items;
  std::int64_t total = 0;
};

class FollowStore {
 public:
  virtual ~FollowStore() = default;

  virtual std::unique_ptr<FollowStore> WithTx(db::Querier& tx) = 0;
  // Holds, until the transaction ends, the lock of one pair: toggles of the
  // same pair run one after the other.
  [[nodiscard]] virtual Result<void> LockPair(std::int64_t follower_id,
                                              std::int64_t followee_id) = 0;
  // Locks both members' rows until the transaction ends, in id order, before
  // either counter moves: the reverse follow of the same pair, made at the
  // same moment, would otherwise lock them the other way round.
  [[nodiscard]] virtual Result<void> LockMembers(std::int64_t a, std::int64_t b) = 0;

  [[nodiscard]] virtual Result<bool> Exists(std::int64_t follower_id, std::int64_t followee_id) = 0;
  // True when a row was inserted.
  [[nodiscard]] virtual Result<bool> Create(std::int64_t follower_id, std::int64_t followee_id) = 0;
  // True when a row was deleted.
  [[nodiscard]] virtual Result<bool> Delete(std::int64_t follower_id, std::int64_t followee_id) = 0;
  [[nodiscard]] virtual Result<void> IncrFollowersCount(std::int64_t user_id, int delta) = 0;
  [[nodiscard]] virtual Result<void> IncrFollowingCount(std::int64_t user_id, int delta) = 0;
  [[nodiscard]] virtual Result<std::int64_t> CountFollowers(std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<std::int64_t> CountFollowing(std::int64_t user_id) = 0;
  // Newest follow first, with the follower's name, avatar and bio.
  [[nodiscard]] virtual Result<FollowPage> ListFollowers(std::int64_t user_id, std::int64_t offset,
                                                         std::int64_t limit) = 0;
  // Newest follow first, with the followed member's name, avatar and bio.
  [[nodiscard]] virtual Result<FollowPage> ListFollowing(std::int64_t user_id, std::int64_t offset,
                                                         std::int64_t limit) = 0;
  // ErrNoRows when there is no such member.
  [[nodiscard]] virtual Result<ListSwitches> GetListSwitches(std::int64_t user_id) = 0;
  // Whether a member with this id exists and is not deleted.
  [[nodiscard]] virtual Result<bool> IsLiveUser(std::int64_t user_id) = 0;
  [[nodiscard]] virtual Result<std::int64_t> GetFollowersCount(std::int64_t user_id) = 0;
};

class FollowRepo final : public FollowStore {
 public:
  explicit FollowRepo(db::Querier& db) : db_(db) {}

  std::unique_ptr<FollowStore> WithTx(db::Querier& tx) override;
  Result<void> LockPair(std::int64_t follower_id, std::int64_t followee_id) override;
  Result<void> LockMembers(std::int64_t a, std::int64_t b) override;
  Result<bool> Exists(std::int64_t follower_id, std::int64_t followee_id) override;
  Result<bool> Create(std::int64_t follower_id, std::int64_t followee_id) override;
  Result<bool> Delete(std::int64_t follower_id, std::int64_t followee_id) override;
  Result<void> IncrFollowersCount(std::int64_t user_id, int delta) override;
  Result<void> IncrFollowingCount(std::int64_t user_id, int delta) override;
  Result<std::int64_t> CountFollowers(std::int64_t user_id) override;
  Result<std::int64_t> CountFollowing(std::int64_t user_id) override;
  Result<FollowPage> ListFollowers(std::int64_t user_id, std::int64_t offset,
                                   std::int64_t limit) override;
  Result<FollowPage> ListFollowing(std::int64_t user_id, std::int64_t offset,
                                   std::int64_t limit) override;
  Result<ListSwitches> GetListSwitches(std::int64_t user_id) override;
  Result<bool> IsLiveUser(std::int64_t user_id) override;
  Result<std::int64_t> GetFollowersCount(std::int64_t user_id) override;

 private:
  Result<std::int64_t> CountWhere(const char* column, std::int64_t user_id);
  Result<FollowPage> List(bool followers, std::int64_t user_id, std::int64_t offset,
                          std::int64_t limit);

  db::Querier& db_;
};

}  // namespace lv::follows
