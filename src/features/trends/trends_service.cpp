/*
 * Answers an author's trend request from a short-lived cache and, on a miss, gathers the five
 * series from their stores. GetTrends owns the caching and Read does the uncached work. An error
 * from any series travels back through the loader to the caller.
 */
#include "features/trends/trends_service.h"

#include <memory>
#include <utility>

#include "features/comments/comment_repo.h"
#include "features/energy/energy_repo.h"
#include "features/favorites/favorite_repo.h"
#include "features/posts/post_repo.h"
#include "features/reactions/reaction_repo.h"

namespace lv::trends {

Result<posts::TrendResult> TrendsService::GetTrends(std::int64_t user_id,
                                                    const std::string& since) {
  // Author 12 and since "2024-01-01" give the key "12:2024-01-01", so each period is kept
  // separately.
  auto kept = kept_.GetOrLoad(std::to_string(user_id) + ":" + since,
                              [&]() -> Result<cache::KeyedCache<posts::TrendResult>::Value> {
                                auto read = Read(user_id, since);
                                if (!read) return Fail(read.error());
                                return std::make_shared<const posts::TrendResult>(std::move(*read));
                              });
  if (!kept) return Fail(kept.error());
  // Copies the result, because the cached object is const and shared with other requests.
  return **kept;
}

Result<posts::TrendResult> TrendsService::Read(std::int64_t user_id, const std::string& since) {
  posts::TrendResult out;
  // The initialisers run in order, so all five queries finish before the loop checks the first
  // one.
  struct Series {
    const char* failure;
    Result<std::vector<model::TrendPoint>> points;
    std::vector<model::TrendPoint>* into;
  } series[] = {
      {"查询赋能趋势", energy_.AggregateEnergyByAuthor(user_id, since), &out.energy},
      {"查询评论趋势", comments_.AggregateCommentsByAuthor(user_id, since), &out.comments},
      {"查询点赞趋势", likes_.AggregateLikesByAuthor(user_id, since), &out.likes},
      {"查询收藏趋势", favorites_.AggregateFavoritesByAuthor(user_id, since), &out.favorites},
      {"查询阅读趋势", views_.AggregateViewsByAuthor(user_id, since), &out.views},
  };
  for (auto& s : series) {
    if (!s.points) return Fail(s.failure, s.points.error());
    *s.into = std::move(*s.points);
  }
  return out;
}

}  // namespace lv::trends
