// What a personal space shows of a member: the record, the published
// articles, the post statistics, and the two privacy switches of the follow
// lists.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "features/posts/post_repo.h"
#include "features/space/space_repo.h"
#include "model/user.h"

namespace lv::accounts {
class UserRepo;
}

namespace lv::space {

// The switches the privacy API may set.
inline constexpr char kFieldFollowList[] = "follow_list";
inline constexpr char kFieldFollowerList[] = "follower_list";

class SpaceService {
 public:
  SpaceService(SpaceRepo& store, accounts::UserRepo& users, posts::PostStore& posts)
      : store_(store), users_(users), posts_(posts) {}

  // The live member; accounts::ErrUserNotFound for a deleted or unknown id.
  [[nodiscard]] Result<model::User> GetSpaceUser(std::int64_t uid);
  // Published, public, due and live posts, in the public list's order.
  [[nodiscard]] Result<posts::PostPage> GetPostsByUser(std::int64_t uid, std::int64_t page,
                                                       std::int64_t page_size);
  // Approved posts, whatever their visibility.
  [[nodiscard]] Result<std::int64_t> CountUserPosts(std::int64_t uid);
  [[nodiscard]] Result<SpaceStats> GetUserStats(std::int64_t uid);
  // Writes one switch (kFieldFollowList or kFieldFollowerList) of the member.
  [[nodiscard]] Result<void> SetListSwitch(std::int64_t uid, const std::string& field, bool value);

 private:
  SpaceRepo& store_;
  accounts::UserRepo& users_;
  posts::PostStore& posts_;
};

}  // namespace lv::space
