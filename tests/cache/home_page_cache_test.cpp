// The home page cache: a snapshot lives for its lifetime unless cleared; an
// expired one is served while one request refreshes it; a cleared one never
// is; a partial fill is shown once and not kept.
#include "cache/home_page_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lv::cache {
namespace {

using Snapshot = HomePageCache::Snapshot;

std::shared_ptr<const Snapshot> WithTotal(std::int64_t total) {
  auto s = std::make_shared<Snapshot>();
  s->total = total;
  return s;
}

TEST(HomePageCache, FillsOnceUntilExpiryOrInvalidate) {
  ManualClock clock;
  HomePageCache cache(std::chrono::seconds(30), clock);
  int fills = 0;
  auto fill = [&](bool&) { return WithTotal(++fills); };
  EXPECT_EQ(cache.GetOrFill(fill)->total, 1);
  clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(cache.GetOrFill(fill)->total, 1);
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(cache.GetOrFill(fill)->total, 2);  // expired: refreshed
  auto held = cache.GetOrFill(fill);
  cache.Invalidate();
  EXPECT_EQ(cache.GetOrFill(fill)->total, 3);
  EXPECT_EQ(held->total, 2);  // a reader keeps what it got

  // A partial fill is shown but not kept.
  EXPECT_EQ(cache.GetOrFill([](bool&) { return WithTotal(9); })->total, 3);
  cache.Invalidate();
  EXPECT_EQ(cache
                .GetOrFill([](bool& complete) {
                  complete = false;
                  return WithTotal(0);
                })
                ->total,
            0);
  EXPECT_EQ(cache.GetOrFill(fill)->total, 4);
}

// While one request refreshes an expired snapshot, the others get the
// previous one at once instead of waiting; after an invalidation nobody
// gets the old one.
TEST(HomePageCache, AnExpiredSnapshotIsServedWhileOneRequestRefreshesIt) {
  ManualClock clock;
  HomePageCache cache(std::chrono::seconds(30), clock);
  (void)cache.GetOrFill([](bool&) { return WithTotal(1); });
  clock.Advance(std::chrono::seconds(31));

  std::atomic<bool> refreshing{false}, finish{false};
  std::thread refresher([&] {
    auto got = cache.GetOrFill([&](bool&) {
      refreshing = true;
      while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return WithTotal(2);
    });
    EXPECT_EQ(got->total, 2);
  });
  while (!refreshing) std::this_thread::yield();
  int waited_fills = 0;
  EXPECT_EQ(cache.GetOrFill([&](bool&) { return WithTotal(++waited_fills + 100); })->total, 1);
  EXPECT_EQ(waited_fills, 0);
  finish = true;
  refresher.join();
  EXPECT_EQ(cache.GetOrFill([](bool&) { return WithTotal(3); })->total, 2);
}

// A fill that read the database before an invalidation may hold what the
// change removed: it is used by its request but not kept.
TEST(HomePageCache, AFillStartedBeforeAnInvalidationIsNotKept) {
  ManualClock clock;
  HomePageCache cache(std::chrono::seconds(30), clock);
  auto first = cache.GetOrFill([&](bool&) {
    cache.Invalidate();  // a post is deleted while the list is read
    return WithTotal(1);
  });
  EXPECT_EQ(first->total, 1);
  EXPECT_EQ(cache.GetOrFill([](bool&) { return WithTotal(2); })->total, 2);
}

}  // namespace
}  // namespace lv::cache
