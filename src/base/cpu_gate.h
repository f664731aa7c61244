// Bounds CPU-heavy work (bcrypt, image coding) to one permit per core, so it
// can never occupy every I/O thread while cheap requests wait. A caller
// waits for a permit a bounded time only: when the gate stays full, the work
// is refused (ErrCpuBusy, answered 503) rather than parking one more request
// thread, so a burst of logins cannot stall every page.
#pragma once

#include <chrono>
#include <optional>
#include <semaphore>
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

  explicit CpuGate(int permits) : sem_(permits) {}

  // Runs fn() while holding a permit, waiting at most `wait` for one;
  // nullopt when none came free.
  template <class Fn>
  auto TryRun(Fn&& fn, std::chrono::milliseconds wait = kDefaultWait)
      -> std::optional<std::invoke_result_t<Fn>> {
    if (!sem_.try_acquire_for(wait)) return std::nullopt;
    struct Release {
      std::counting_semaphore<>& s;
      ~Release() { s.release(); }
    } release{sem_};
    return fn();
  }

 private:
  std::counting_semaphore<> sem_;
};

}  // namespace lv
