// The keyed cache: one load per missing key however many callers ask at
// once, expiry, Clear() during a load, the size bound, loads that fail or
// throw, and expired values served while one caller reloads them.
#include "cache/keyed_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lv::cache {
namespace {

using std::chrono::seconds;

// Loading() makes a loader that returns a fixed value and counts its runs in loads_, so a test can
// tell by value and by count whether the cache asked it.
class KeyedCacheTest : public ::testing::Test {
 protected:
  KeyedCache<int>::Loader Loading(int value) {
    return [this, value]() -> Result<KeyedCache<int>::Value> {
      loads_.fetch_add(1);
      return std::make_shared<const int>(value);
    };
  }
  ManualClock clock_{TimePoint(seconds(1'000'000))};
  // Atomic because loaders may run on the callers' threads.
  std::atomic<int> loads_{0};
};

TEST_F(KeyedCacheTest, CallersOfOneMissingKeyShareOneLoad) {
  KeyedCache<int> cache(seconds(60), 10, clock_);
  std::atomic<bool> release{false};
  std::atomic<int> started{0};
  auto slow = [&]() -> Result<KeyedCache<int>::Value> {
    loads_.fetch_add(1);
    while (!release) std::this_thread::yield();
    return std::make_shared<const int>(7);
  };
  std::vector<std::thread> callers;
  std::atomic<int> sevens{0};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      started.fetch_add(1);
      auto got = cache.GetOrLoad("k", slow);
      // The first star opens the Result, the second the shared pointer inside; got is tested first
      // so that a failed load is not dereferenced.
      if (got && **got == 7) sevens.fetch_add(1);
    });
  }
  while (started < 8) std::this_thread::yield();
  // started is raised before GetOrLoad() is entered, so the pause gives the callers time to reach
  // the cache while the load is held open.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(sevens, 8);
}

TEST_F(KeyedCacheTest, ValuesExpireAndClearDropsThem) {
  KeyedCache<int> cache(seconds(60), 10, clock_);
  ASSERT_EQ(**cache.GetOrLoad("k", Loading(1)), 1);
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(2)), 1);
  clock_.Advance(seconds(61));
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(3)), 3);
  cache.Clear();
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(4)), 4);
  // The loads that ran gave 1, 3 and 4; the loader for 2 was not called.
  EXPECT_EQ(loads_, 3);
}

TEST_F(KeyedCacheTest, ALoadOverlappingAClearIsNotKept) {
  KeyedCache<int> cache(seconds(60), 10, clock_);
  auto cleared_meanwhile = [&]() -> Result<KeyedCache<int>::Value> {
    cache.Clear();
    return std::make_shared<const int>(1);
  };
  EXPECT_EQ(**cache.GetOrLoad("k", cleared_meanwhile), 1) << "its caller still gets it";
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(2)), 2);
}

TEST_F(KeyedCacheTest, FailuresAreNotKeptAndTheSizeIsBounded) {
  KeyedCache<int> cache(seconds(60), 3, clock_);
  auto failing = []() -> Result<KeyedCache<int>::Value> { return Fail("数据库不可用"); };
  EXPECT_FALSE(cache.GetOrLoad("k", failing));
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(1)), 1);
  // Ten more keys go into room for three, one second apart. Only 10 of the 60 seconds pass, so k
  // is lost to the size bound and not to its age.
  for (int i = 0; i < 10; ++i) {
    clock_.Advance(seconds(1));
    ASSERT_TRUE(cache.GetOrLoad("other" + std::to_string(i), Loading(i)));
  }
  // "k" expired first, so it made room: asking again loads it.
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(9)), 9);
}

// A load that fails or throws, with callers of the same key waiting for
// it: every one of them returns, none keeps a value, and the next call loads
// again instead of waiting for a load that ended.
TEST_F(KeyedCacheTest, AFailedOrThrowingLoadReleasesItsWaitersAndIsNotKept) {
  enum class Outcome { kFails, kThrows };
  for (Outcome outcome : {Outcome::kFails, Outcome::kThrows}) {
    for (Stale stale : {Stale::kWait, Stale::kServe}) {
      SCOPED_TRACE(::testing::Message() << "throws=" << (outcome == Outcome::kThrows)
                                        << " serve_stale=" << (stale == Stale::kServe));
      KeyedCache<int> cache(seconds(60), 10, clock_, stale);
      constexpr int kCallers = 6;
      std::atomic<int> started{0};
      std::atomic<int> loads{0};
      auto broken = [&]() -> Result<KeyedCache<int>::Value> {
        // The first load holds on until every caller has asked.
        if (loads.fetch_add(1) == 0) {
          while (started < kCallers) std::this_thread::yield();
          for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        }
        if (outcome == Outcome::kThrows) throw std::runtime_error("bug");
        return Fail("数据库不可用");
      };
      std::atomic<int> failed{0};
      std::vector<std::thread> callers;
      for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
          started.fetch_add(1);
          try {
            if (!cache.GetOrLoad("k", broken)) failed.fetch_add(1);
          } catch (const std::runtime_error&) {
            failed.fetch_add(1);  // only a caller whose own loader threw
          }
        });
      }
      for (auto& t : callers) t.join();
      EXPECT_EQ(failed, kCallers);
      EXPECT_GE(loads, 1);
      EXPECT_EQ(**cache.GetOrLoad("k", Loading(5)), 5);
      EXPECT_EQ(**cache.GetOrLoad("k", Loading(6)), 5) << "the good load is kept";
    }
  }
}

// With Stale::kServe an expired value is served while one caller reloads
// it; a reload that fails leaves the expired value, and the next caller
// reloads.
TEST_F(KeyedCacheTest, ServingStaleValuesWhileOneCallerReloads) {
  KeyedCache<int> cache(seconds(60), 10, clock_, Stale::kServe);
  ASSERT_EQ(**cache.GetOrLoad("k", Loading(1)), 1);
  clock_.Advance(seconds(61));
  auto reload_seeing = [&](Result<KeyedCache<int>::Value> outcome) {
    return [&cache, this, outcome]() -> Result<KeyedCache<int>::Value> {
      // Asked while this reload runs: the expired value, not a second load.
      EXPECT_EQ(**cache.GetOrLoad("k", Loading(9)), 1);
      return outcome;
    };
  };
  EXPECT_FALSE(cache.GetOrLoad("k", reload_seeing(Fail("数据库不可用"))));
  EXPECT_EQ(**cache.GetOrLoad("k", reload_seeing(std::make_shared<const int>(2))), 2);
  EXPECT_EQ(**cache.GetOrLoad("k", Loading(3)), 2);
  EXPECT_EQ(loads_, 1);
}

}  // namespace
}  // namespace lv::cache
