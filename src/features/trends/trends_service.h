// The studio's five daily series of an author's posts: energy received,
// comments, likes, favourites and views, each read by the feature that owns
// its rows. The queries run one after the other on one request's thread:
// each is an index range per post, and running them on five pool
// connections at once would let one page take five of them under load.
//
// An author with thousands of posts has tens of thousands of rows in 90
// days, so a result is kept for a minute per author and period: the charts
// are read again and again while an author looks at them, and a minute's
// delay in a daily chart is no loss. One request reads a key at a time:
// the others serve the expired result meanwhile, or wait for the first.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/clock.h"

#include "features/posts/trends_source.h"

namespace lv::comments {
class CommentRepo;
}
namespace lv::energy {
class EnergyRepo;
}
namespace lv::favorites {
class FavoriteStore;
}
namespace lv::posts {
class PostRepo;
}
namespace lv::reactions {
class ReactionRepo;
}

namespace lv::trends {

class TrendsService final : public posts::TrendsSource {
 public:
  TrendsService(energy::EnergyRepo& energy, comments::CommentRepo& comments,
                reactions::ReactionRepo& likes, favorites::FavoriteStore& favorites,
                posts::PostRepo& views, const Clock& clock)
      : energy_(energy),
        comments_(comments),
        likes_(likes),
        favorites_(favorites),
        views_(views),
        clock_(clock) {}

  // The first failing series' error, wrapped with its name; failures are
  // not kept.
  Result<posts::TrendResult> GetTrends(std::int64_t user_id, const std::string& since) override;

  static constexpr std::chrono::seconds kKeepFor{60};
  static constexpr std::size_t kMaxKept = 1024;

 private:
  using Key = std::pair<std::int64_t, std::string>;
  struct Kept {
    TimePoint at;
    posts::TrendResult trends;
  };
  Result<posts::TrendResult> Read(std::int64_t user_id, const std::string& since);
  // With mu_ held.
  void KeepLocked(const Key& key, const posts::TrendResult& trends);


  energy::EnergyRepo& energy_;
  comments::CommentRepo& comments_;
  reactions::ReactionRepo& likes_;
  favorites::FavoriteStore& favorites_;
  posts::PostRepo& views_;
  const Clock& clock_;
  std::mutex mu_;
  std::condition_variable read_done_;
  std::map<Key, Kept> kept_;  // guarded by mu_
  std::set<Key> reading_;     // guarded by mu_: keys whose queries are running
};

}  // namespace lv::trends
