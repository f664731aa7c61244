/*
 * Runs the function on a thread that sleeps on a condition variable between calls, so the
 * destructor can cut the wait short.
 */
#include "base/periodic.h"

#include "base/log.h"

namespace lv {

PeriodicTask::PeriodicTask(std::string name, std::chrono::milliseconds period,
                           std::function<void()> fn)
    : name_(std::move(name)),
      period_(period > std::chrono::milliseconds::zero() ? period : std::chrono::seconds(1)),
      fn_(std::move(fn)),
      thread_([this] { Loop(); }) {}

PeriodicTask::~PeriodicTask() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PeriodicTask::Loop() {
  std::unique_lock lock(mu_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    // Released during the call so that the destructor can set stopping_ meanwhile; the next wait
    // then sees it at once and the loop ends.
    lock.unlock();
    try {
      fn_();
    } catch (const std::exception& e) {
      log::Printf("[{}] 后台任务出错: {}", name_, e.what());
    } catch (...) {
      log::Printf("[{}] 后台任务出错", name_);
    }
    lock.lock();
  }
}

}  // namespace lv
