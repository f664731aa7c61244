// Telling a supervising systemd (Type=notify units) how the server is
// doing: ready once it listens, stopping when a shutdown begins, and alive
// at half the watchdog interval when the unit sets WatchdogSec. Without
// systemd every call does nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lv::app {

void NotifyReady();
void NotifyStopping();

// Pings the watchdog while it lives, when the unit asks for pings.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mu_
  std::thread pinger_;
};

}  // namespace lv::app
