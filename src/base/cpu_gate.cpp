#include "base/cpu_gate.h"

#include <algorithm>
#include <thread>

namespace lv {

const Error ErrCpuBusy("服务器繁忙，请稍后重试");

CpuGate& CpuGate::Shared() {
  static CpuGate gate(std::max(1u, std::thread::hardware_concurrency()));
  return gate;
}

}  // namespace lv
