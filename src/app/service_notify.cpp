/*
 * Sends state messages to systemd, and runs a thread that repeats the watchdog ping until the
 * Watchdog is destroyed.
 */
#include "app/service_notify.h"

#include <systemd/sd-daemon.h>

#include <chrono>

#include "base/log.h"

namespace lv::app {

void NotifyReady() { sd_notify(0, "READY=1\nSTATUS=serving"); }

void NotifyStopping() { sd_notify(0, "STOPPING=1\nSTATUS=finishing requests in flight"); }

Watchdog::Watchdog() {
  std::uint64_t usec = 0;
  // Leaves pinger_ unstarted, which is why the destructor checks joinable().
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
  // Two pings fit in each interval: a limit of 30 s gives one every 15 s.
  const auto period = std::chrono::microseconds(usec / 2);
  log::Printf("[systemd] 看门狗已启用，每 {} ms 报告一次", period.count() / 1000);
  pinger_ = std::thread([this, period] {
    std::unique_lock lock(mu_);
    while (!stop_) {
      sd_notify(0, "WATCHDOG=1");
      wake_.wait_for(lock, period, [this] { return stop_; });
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  if (pinger_.joinable()) pinger_.join();
}

}  // namespace lv::app
