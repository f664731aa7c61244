/*
 * Runs queued jobs on low-priority threads and limits how many callers may be inside at once.
 * Run() passes through Admit(), waits on its future, and calls Leave() on the way out, even when
 * the job threw.
 */
#include "base/background_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "base/log.h"

namespace lv {

BackgroundPool& BackgroundPool::Pictures() {
  // With 8 cores this gives 4 workers and 8 admitted callers; when the core count is unknown and
  // reported as 0, both become 1.
  static BackgroundPool pool(std::max(1u, std::thread::hardware_concurrency() / 2), 19,
                             static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  return pool;
}

BackgroundPool::BackgroundPool(int threads, int nice, int max_admitted)
    : max_admitted_(max_admitted) {
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this, nice] { Work(nice); });
}

BackgroundPool::~BackgroundPool() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  ready_.notify_all();
  for (auto& w : workers_) w.join();
}

bool BackgroundPool::Admit(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    // Counts running jobs as well as queued ones, since a place is freed only by Leave(), after
    // the caller has its result.
    if (admitted_ >= max_admitted_) return false;
    ++admitted_;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void BackgroundPool::Leave() {
  std::lock_guard lock(mu_);
  --admitted_;
}

void BackgroundPool::Work(int nice) {
  // A thread's own priority; lowering it needs no privilege.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  if (::setpriority(PRIO_PROCESS, tid, ::getpriority(PRIO_PROCESS, tid) + nice) != 0) {
    log::Line("[BackgroundPool] 无法降低工作线程优先级，按普通优先级运行");
  }
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // Stopping alone does not end a worker: jobs still queued are run first, so their callers
      // are not left with broken futures.
      if (stop_ && jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();  // a packaged task: its exception goes to the caller
  }
}

}  // namespace lv
