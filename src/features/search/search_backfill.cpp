/*
 * Walks the posts without search terms in ascending id order on a background thread, one batch at
 * a time, until a batch comes back empty. The mutex guards two flags, and one condition variable
 * wakes both the retry pause and callers of Wait.
 */
#include "features/search/search_backfill.h"

#include <chrono>

#include "base/log.h"

namespace lv::search {

namespace {

// Rows per transaction: each batch holds its row locks for a few
// milliseconds, so editors of those posts barely wait.
constexpr int kBatchRows = 500;
constexpr std::chrono::seconds kRetryPause{5};

}  // namespace

SearchBackfill::SearchBackfill(SearchRepo& repo) : repo_(repo), thread_([this] { Run(); }) {}

SearchBackfill::~SearchBackfill() {
  {
    std::lock_guard lock(mu_);
    // Set under the mutex, so a waiter between testing the flag and falling asleep cannot miss the
    // wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SearchBackfill::Wait() {
  std::unique_lock lock(mu_);
  // Also returns when the back-fill is being stopped, with rows possibly still unfilled.
  wake_.wait(lock, [this] { return finished_ || stopping_; });
}

bool SearchBackfill::Pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // True when the whole pause passed, false when stopping cut it short.
  return !wake_.wait_for(lock, d, [this] { return stopping_; });
}

void SearchBackfill::Run() {
  const auto started = std::chrono::steady_clock::now();
  std::int64_t after = 0;
  std::int64_t filled = 0;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    auto batch = repo_.BackfillBatch(after, kBatchRows);
    if (!batch) {
      log::Printf("[Search] 回填搜索索引失败，{} 秒后重试: {}", kRetryPause.count(),
                  batch.error().message());
      if (!Pause(kRetryPause)) return;
      continue;
    }
    if (batch->rows == 0) break;
    if (filled == 0) log::Line("[Search] 开始回填文章的搜索索引");
    // Moves only after a success, so a failed batch is retried from the same id.
    after = batch->last_id;
    filled += batch->rows;
  }
  if (filled > 0) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log::Printf("[Search] 搜索索引回填完成：{} 篇文章，用时 {:.1f} 秒", filled, seconds);
  }
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  wake_.notify_all();
}

}  // namespace lv::search
