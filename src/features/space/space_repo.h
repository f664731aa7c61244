// What the personal spaces read and write of `posts` and `users` beyond the
// posts and accounts stores: the approved-post count and totals of a
// member, and the two list switches.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace lv::db {
class Querier;
}

namespace lv::space {

struct SpaceStats {
  std::int64_t total_likes = 0;
  std::int64_t total_favorites = 0;
  std::int64_t total_reads = 0;
};

class SpaceRepo {
 public:
  explicit SpaceRepo(db::Querier& db) : db_(db) {}

  // Approved, live posts of the member, whatever their visibility.
  [[nodiscard]] Result<std::int64_t> CountUserPosts(std::int64_t uid);
  // Likes, favourites and reads summed over the same posts.
  [[nodiscard]] Result<SpaceStats> GetUserStats(std::int64_t uid);
  [[nodiscard]] Result<void> SetFollowListPublic(std::int64_t uid, bool value);
  [[nodiscard]] Result<void> SetFollowerListPublic(std::int64_t uid, bool value);

 private:
  db::Querier& db_;
};

}  // namespace lv::space
