// The home page cache: a snapshot lives for its lifetime unless cleared.
#include "cache/home_page_cache.h"

#include <gtest/gtest.h>

namespace lv::cache {
namespace {

TEST(HomePageCache, ExpiresAfterItsLifetimeAndOnInvalidate) {
  ManualClock clock;
  HomePageCache cache(std::chrono::seconds(30), clock);
  EXPECT_EQ(cache.Get(), nullptr);  // never filled

  auto snapshot = std::make_shared<HomePageCache::Snapshot>();
  snapshot->total = 7;
  cache.Set(snapshot);
  clock.Advance(std::chrono::seconds(30));
  ASSERT_NE(cache.Get(), nullptr);
  EXPECT_EQ(cache.Get()->total, 7);
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(cache.Get(), nullptr);

  cache.Set(snapshot);
  auto held = cache.Get();
  cache.Invalidate();
  EXPECT_EQ(cache.Get(), nullptr);
  EXPECT_EQ(held->total, 7);  // a reader keeps what it got
}

}  // namespace
}  // namespace lv::cache
