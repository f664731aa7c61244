// The publish scheduler: once per interval it finds the approved posts
// whose publish time has come and clears that time, so they are ordinary
// published posts from then on. (The listings already show a post once its
// time has passed; clearing the field makes that permanent.)
//
// Passes never overlap; a pass that outlasts the interval delays the next.
// A failing scan or save is logged and retried by the next pass, and a
// fault inside a pass never ends the task.
#pragma once

#include <atomic>
#include <cstdint>

#include <chrono>
#include <memory>

#include "base/periodic.h"

namespace lv::posts {
class ScheduledPostStore;
}

namespace lv::posts {

class PublishScheduler {
 public:
  // Logs the start line and starts the task; the first pass runs one
  // interval after start. Destroying the scheduler stops it.
  PublishScheduler(ScheduledPostStore& store, std::chrono::seconds interval);

  // One pass, run by the task; public for tests.
  void RunPass();

  // Passes run, and passes or publications that failed, since start.
  std::uint64_t Runs() const { return runs_.load(std::memory_order_relaxed); }
  std::uint64_t Failures() const { return failures_.load(std::memory_order_relaxed); }

 private:
  ScheduledPostStore& store_;
  std::atomic<std::uint64_t> runs_{0};
  std::atomic<std::uint64_t> failures_{0};
  std::unique_ptr<PeriodicTask> task_;  // last: started once the rest exists
};

// A duration the way the log lines show it: "1m0s", "30s", "1h2m3s".
std::string FormatInterval(std::chrono::seconds d);

}  // namespace lv::posts
