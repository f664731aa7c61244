// The studio's five daily series of an author's posts: energy received,
// comments, likes, favourites and views, each read by the feature that owns
// its rows. The queries run one after the other on one request's thread:
// each is an index range per post, and running them on five pool
// connections at once would let one page take five of them under load.
#pragma once

#include <cstdint>
#include <string>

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
                posts::PostRepo& views)
      : energy_(energy), comments_(comments), likes_(likes), favorites_(favorites), views_(views) {}

  // The first failing series' error, wrapped with its name.
  Result<posts::TrendResult> GetTrends(std::int64_t user_id, const std::string& since) override;

 private:
  energy::EnergyRepo& energy_;
  comments::CommentRepo& comments_;
  reactions::ReactionRepo& likes_;
  favorites::FavoriteStore& favorites_;
  posts::PostRepo& views_;
};

}  // namespace lv::trends
