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
// the others serve the expired result meanwhile, or wait for the first. A
// read that fails is kept by nobody: its waiters get its error and the next
// request reads again.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "cache/keyed_cache.h"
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
        kept_(kKeepFor, kMaxKept, clock, cache::Stale::kServe) {}

  // The first failing series' error, wrapped with its name; failures are
  // not kept.
  Result<posts::TrendResult> GetTrends(std::int64_t user_id, const std::string& since) override;

  static constexpr std::chrono::seconds kKeepFor{60};
  static constexpr std::size_t kMaxKept = 1024;

 private:
  Result<posts::TrendResult> Read(std::int64_t user_id, const std::string& since);

  energy::EnergyRepo& energy_;
  comments::CommentRepo& comments_;
  reactions::ReactionRepo& likes_;
  favorites::FavoriteStore& favorites_;
  posts::PostRepo& views_;
  cache::KeyedCache<posts::TrendResult> kept_;  // by "<user id>:<since>"
};

}  // namespace lv::trends
