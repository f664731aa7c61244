#include "base/cpu_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lv {
namespace {

using std::chrono::milliseconds;

// A full gate refuses after its wait instead of parking the caller; a free
// one runs the work.
TEST(CpuGateTest, AFullGateRefusesAfterItsWait) {
  CpuGate gate(1);
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    (void)gate.TryRun([&] {
      holding = true;
      while (!release) std::this_thread::sleep_for(milliseconds(1));
      return 0;
    });
  });
  while (!holding) std::this_thread::yield();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(gate.TryRun([] { return 1; }, milliseconds(50)), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(50));
  release = true;
  holder.join();
  EXPECT_EQ(gate.TryRun([] { return 2; }, milliseconds(50)), 2);
}

}  // namespace
}  // namespace lv
