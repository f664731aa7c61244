/*
 * Counts free permits under a mutex; a release hands one back and wakes one waiter.
 */
#include "base/cpu_gate.h"

#include <algorithm>
#include <thread>

namespace lv {

const Error ErrCpuBusy("服务器繁忙，请稍后重试");

CpuGate& CpuGate::Shared() {
  // hardware_concurrency() may return 0, which would leave no permit to acquire.
  static CpuGate gate(std::max(1u, std::thread::hardware_concurrency()));
  return gate;
}

bool CpuGate::Acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!freed_.wait_for(lock, wait, [this] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void CpuGate::Release() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace lv
