// The low-priority pool: results and exceptions reach the caller, callers
// beyond the admitted few are refused at once, and the workers run at a
// lowered priority.
#include "base/background_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace lv {
namespace {

TEST(BackgroundPoolTest, ResultsAndExceptionsReachTheCaller) {
  BackgroundPool pool(1, 5, 2);
  EXPECT_EQ(pool.Run([] { return 42; }), 42);
  EXPECT_THROW(pool.Run([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  // The workers' own priority is lowered, not the caller's.
  const int caller = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  auto worker = pool.Run([] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); });
  ASSERT_TRUE(worker.has_value());
  EXPECT_EQ(*worker, std::min(caller + 5, 19));
}

TEST(BackgroundPoolTest, CallersBeyondTheAdmittedAreRefusedAtOnce) {
  BackgroundPool pool(1, 0, 2);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> started{0};
  auto busy = [&] {
    started.fetch_add(1);
    gate.wait();
    return 1;
  };
  auto first = std::async(std::launch::async, [&] { return pool.Run(busy); });
  auto second = std::async(std::launch::async, [&] { return pool.Run(busy); });
  while (started.load() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the second is queued
  // One running, one queued: a third caller is refused without waiting.
  auto third = std::async(std::launch::async, [&] { return pool.Run([] { return 3; }); });
  ASSERT_EQ(third.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_FALSE(third.get().has_value());
  release.set_value();
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 1);
  EXPECT_EQ(pool.Run([] { return 3; }), 3);  // room again
}

}  // namespace
}  // namespace lv
