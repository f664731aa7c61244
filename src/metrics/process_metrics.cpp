#include "metrics/process_metrics.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lv::metrics {
namespace {

// The value of `key:` in /proc/self/status (kB figures as they stand).
double StatusField(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  }
  return 0;
}

double OpenFiles() {
  std::error_code ec;
  double n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++n;
  }
  return n;
}

// Seconds since the epoch when the process started: its start in clock
// ticks after boot (/proc/self/stat, field 22) plus the boot time.
double StartTime() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name may hold spaces: count fields after its closing ")".
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 22) {
      ticks = std::stod(field);
      break;
    }
  }
  std::ifstream boot("/proc/stat");
  std::string key;
  double btime = 0;
  while (boot >> key) {
    if (key == "btime") {
      boot >> btime;
      break;
    }
  }
  return btime + ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

void WriteProcessMetrics(Exposition& out) {
  out.Family("process_resident_memory_bytes", "Resident memory size in bytes.", "gauge");
  out.Sample("process_resident_memory_bytes", StatusField("VmRSS") * 1024);
  out.Family("process_open_fds", "Number of open file descriptors.", "gauge");
  out.Sample("process_open_fds", OpenFiles());
  out.Family("process_threads", "Number of threads.", "gauge");
  out.Sample("process_threads", StatusField("Threads"));
  out.Family("process_start_time_seconds", "Start time of the process since the epoch.", "gauge");
  out.Sample("process_start_time_seconds", StartTime());
}

}  // namespace lv::metrics
