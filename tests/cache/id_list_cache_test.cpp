// The id list cache: lifetime, invalidation, failed and concurrent loads.
#include "cache/id_list_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lv::cache {
namespace {

using Ids = IdListCache::Ids;

// The clock moves only when told to, so the count of loads shows exactly when the cached list ran
// out.
TEST(IdListCache, LoadsOnceUntilExpiryOrInvalidation) {
  ManualClock clock;
  IdListCache cache(std::chrono::seconds(30), clock);
  int loads = 0;
  auto load = [&]() -> Result<Ids> {
    ++loads;
    return Ids{3, 1, 2};
  };
  EXPECT_EQ(*cache.GetOrLoad(load).value(), (Ids{3, 1, 2}));
  // At exactly 30 seconds the list still counts as fresh; the reload comes one second later.
  clock.Advance(std::chrono::seconds(30));
  cache.GetOrLoad(load).value();
  EXPECT_EQ(loads, 1);
  clock.Advance(std::chrono::seconds(1));
  cache.GetOrLoad(load).value();
  EXPECT_EQ(loads, 2);
  cache.Invalidate();
  cache.GetOrLoad(load).value();
  EXPECT_EQ(loads, 3);

  // A failed load stores nothing; the next call loads again.
  cache.Invalidate();
  // The failure goes to its caller. The cache was emptied first so that this loader is really
  // asked.
  EXPECT_FALSE(cache.GetOrLoad([]() -> Result<Ids> { return Fail("down"); }));
  cache.GetOrLoad(load).value();
  EXPECT_EQ(loads, 4);
}

TEST(IdListCache, AListInvalidatedWhileLoadingIsUsedOnceButNotKept) {
  ManualClock clock;
  IdListCache cache(std::chrono::seconds(30), clock);
  // Invalidate() is called from inside the loader, so GetOrLoad() must not hold, across the load,
  // a lock that Invalidate() waits for.
  auto stale = cache.GetOrLoad([&]() -> Result<Ids> {
    cache.Invalidate();  // a change lands while the list is read
    return Ids{1};
  });
  EXPECT_EQ(*stale.value(), Ids{1});
  EXPECT_EQ(*cache.GetOrLoad([]() -> Result<Ids> { return Ids{2}; }).value(), Ids{2});
}

TEST(IdListCache, ConcurrentMissesShareOneLoad) {
  ManualClock clock;
  IdListCache cache(std::chrono::seconds(30), clock);
  std::atomic<int> loads = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto ids = cache.GetOrLoad([&]() -> Result<Ids> {
        ++loads;
        // Keeps the load open long enough for other threads to arrive during it. One that comes
        // later finds the stored list, so the count is still one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Ids{7};
      });
      EXPECT_EQ(*ids.value(), Ids{7});
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(loads.load(), 1);
}

}  // namespace
}  // namespace lv::cache

namespace lv::cache {
namespace {

// An expired list is served while one caller refreshes it.
TEST(IdListCache, AnExpiredListIsServedDuringItsRefresh) {
  using Ids = IdListCache::Ids;
  ManualClock clock;
  IdListCache cache(std::chrono::seconds(30), clock);
  (void)cache.GetOrLoad([]() -> Result<Ids> { return Ids{1}; });
  clock.Advance(std::chrono::seconds(31));
  std::atomic<bool> loading{false}, finish{false};
  std::thread refresher([&] {
    (void)cache.GetOrLoad([&]() -> Result<Ids> {
      // Set from inside the loader, so the main thread goes on only once the refresh is under way.
      loading = true;
      while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Ids{2};
    });
  });
  while (!loading) std::this_thread::yield();
  // The old list comes back, and this loader, which would give 9, does not supply the answer.
  EXPECT_EQ(*cache.GetOrLoad([]() -> Result<Ids> { return Ids{9}; }).value(), Ids{1});
  finish = true;
  refresher.join();
  EXPECT_EQ(*cache.GetOrLoad([]() -> Result<Ids> { return Ids{9}; }).value(), Ids{2});
}

}  // namespace
}  // namespace lv::cache
