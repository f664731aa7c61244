// Bounds CPU-heavy work (bcrypt, image coding) to one permit per core, so it
// can never occupy every I/O thread while cheap requests wait. A caller
// waits for a permit a bounded time only: when the gate stays full, the work
// is refused (ErrCpuBusy, answered 503) rather than parking one more request
// thread, so a burst of logins cannot stall every page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <type_traits>

#include "base/error.h"

namespace lv {

// "服务器繁忙，请稍后重试": no permit came free in time.
extern const Error ErrCpuBusy;

class CpuGate {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{2000};

  // The process-wide gate, sized to the number of cores.
  static CpuGate& Shared();

  explicit CpuGate(int permits) : free_(permits) {}

  // Runs fn() while holding a permit, waiting at most `wait` for one;
  // nullopt when none came free.
  template <class Fn>
  auto TryRun(Fn&& fn, std::chrono::milliseconds wait = kDefaultWait)
      -> std::optional<std::invoke_result_t<Fn>> {
    if (!Acquire(wait)) return std::nullopt;
    struct Release {
      CpuGate& gate;
      ~Release() { gate.Release(); }
    } release{*this};
    return fn();
  }

 private:
  // A mutex and condition variable rather than a semaphore's timed wait:
  // a released permit wakes a waiter at once.
  bool Acquire(std::chrono::milliseconds wait);
  void Release();

  std::mutex mu_;
  std::condition_variable freed_;
  int free_;  // guarded by mu_
};

}  // namespace lv
