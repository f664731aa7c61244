/*
 * Answers a request for an author's daily series from a small in-memory cache, running the five
 * queries only when no fresh result is kept. GetTrends holds mu_ while it looks at kept_ and
 * reading_, lets it go for Read, then takes it again to store the result through KeepLocked and
 * wake the waiters. Read touches neither map, so slow queries for one key do not hold up callers
 * of another.
 */
#include "features/trends/trends_service.h"

#include <algorithm>

#include "features/comments/comment_repo.h"
#include "features/energy/energy_repo.h"
#include "features/favorites/favorite_repo.h"
#include "features/posts/post_repo.h"
#include "features/reactions/reaction_repo.h"

namespace lv::trends {

Result<posts::TrendResult> TrendsService::GetTrends(std::int64_t user_id,
                                                    const std::string& since) {
  const Key key{user_id, since};
  std::unique_lock lock(mu_);
  for (;;) {
    auto it = kept_.find(key);
    const bool kept = it != kept_.end();
    if (kept && clock_.Now() - it->second.at < kKeepFor) return it->second.trends;
    if (!reading_.contains(key)) break;  // nobody is reading it: this caller does
    // Another request is reading it: serve the expired result meanwhile, or
    // wait for the first one rather than running the same queries again.
    if (kept) return it->second.trends;
    // The wait releases mu_ while asleep. Everything is looked up again afterwards, because a
    // reader that failed kept nothing, and then one of the woken callers becomes the next reader.
    read_done_.wait(lock);
  }
  reading_.insert(key);
  lock.unlock();
  auto trends = Read(user_id, since);
  lock.lock();
  // Done after a failed read too, or later callers with no kept result would wait for good.
  reading_.erase(key);
  if (trends) KeepLocked(key, *trends);
  read_done_.notify_all();
  return trends;
}

void TrendsService::KeepLocked(const Key& key, const posts::TrendResult& trends) {
  const TimePoint now = clock_.Now();
  // Refreshing a key already kept does not grow the map, so it evicts nothing.
  if (kept_.size() >= kMaxKept && !kept_.contains(key)) {
    // Drop what has expired; when nothing has, the oldest entry.
    std::erase_if(kept_, [&](const auto& e) { return now - e.second.at >= kKeepFor; });
    if (kept_.size() >= kMaxKept) {
      auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
        return a.second.at < b.second.at;
      });
      kept_.erase(oldest);
    }
  }
  kept_[key] = Kept{now, trends};
}

Result<posts::TrendResult> TrendsService::Read(std::int64_t user_id, const std::string& since) {
  posts::TrendResult out;
  // All five queries run while this array is built, in the order written; the loop below only
  // picks the first failure.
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
