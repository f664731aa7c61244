#include "base/cpu_gate.h"

#include <algorithm>
#include <thread>

namespace lv {

CpuGate& CpuGate::Shared() {
  static CpuGate gate(std::max(1u, std::thread::hardware_concurrency()));
  return gate;
}

}  // namespace lv
