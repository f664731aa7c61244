// Heavy work that must yield to page requests (image decoding and
// encoding): done by a few threads of lowered priority, so the scheduler
// gives the cores to request threads first and the pictures get what is
// left. The caller waits for its result. Few callers may wait at once: the
// others are refused at once (ErrCpuBusy, answered 503) rather than holding
// request threads, so a burst of uploads cannot take the threads pages need.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace lv {

class BackgroundPool {
 public:
  // The pool for picture work: half the cores (at least one thread), nice
  // 19, as many callers admitted as there are cores.
  static BackgroundPool& Pictures();

  // `nice` is added to each worker's priority (higher is lower priority).
  BackgroundPool(int threads, int nice, int max_admitted);
  ~BackgroundPool();
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  int max_admitted() const { return max_admitted_; }

  // Runs fn() on a worker and returns its result; nullopt when the pool
  // already admits max_admitted callers. Exceptions reach the caller.
  template <class Fn>
  auto Run(Fn&& fn) -> std::optional<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<Fn>(fn));
    std::future<R> result = task->get_future();
    if (!Admit([task] { (*task)(); })) return std::nullopt;
    struct Leave {
      BackgroundPool& pool;
      ~Leave() { pool.Leave(); }
    } leave{*this};
    return result.get();
  }

 private:
  bool Admit(std::function<void()> job);
  void Leave();
  void Work(int nice);

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;  // guarded by mu_
  int admitted_ = 0;                        // guarded by mu_: callers waiting or running
  bool stop_ = false;                       // guarded by mu_
  const int max_admitted_;
  std::vector<std::thread> workers_;
};

}  // namespace lv
