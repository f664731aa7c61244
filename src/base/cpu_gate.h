// Bounds CPU-heavy work (bcrypt, image coding) to one permit per core, so it
// can never occupy every I/O thread while cheap requests wait.
#pragma once

#include <semaphore>

namespace lv {

class CpuGate {
 public:
  // The process-wide gate, sized to the number of cores.
  static CpuGate& Shared();

  explicit CpuGate(int permits) : sem_(permits) {}

  // Runs fn() while holding a permit; blocks until one is free.
  template <class Fn>
  auto Run(Fn&& fn) {
    sem_.acquire();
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
