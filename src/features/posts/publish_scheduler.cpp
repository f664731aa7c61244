/*
 * Runs a periodic task that asks the store for due posts and clears their schedules one by one,
 * counting passes and failures in atomics that other threads may read meanwhile.
 */
#include "features/posts/publish_scheduler.h"

#include <exception>
#include <string>

#include "base/log.h"
#include "features/posts/post_repo.h"

namespace lv::posts {

// Hours and minutes appear only from their first full unit on, but the smaller units then stay
// even at zero. 3725 gives 1h, 3725 % 3600 / 60 = 2m and 3725 % 60 = 5s, so "1h2m5s"; 3600 gives
// "1h0m0s".
std::string FormatInterval(std::chrono::seconds d) {
  long long s = d.count();
  std::string out;
  if (s >= 3600) out += std::to_string(s / 3600) + "h";
  if (s >= 60) out += std::to_string(s % 3600 / 60) + "m";
  return out + std::to_string(s % 60) + "s";
}

PublishScheduler::PublishScheduler(ScheduledPostStore& store, std::chrono::seconds interval)
    : store_(store) {
  log::Printf("[Scheduler] 定时发布调度器已启动，间隔={}", FormatInterval(interval));
  // The task calls back into this object, so it is created after the store reference and counters
  // are ready.
  task_ = std::make_unique<PeriodicTask>("Scheduler", interval, [this] { RunPass(); });
}

void PublishScheduler::RunPass() {
  runs_.fetch_add(1, std::memory_order_relaxed);
  try {
    auto due = store_.FindScheduledDue();
    if (!due) {
      // A failed scan counts once for the pass, whereas failed saves below count once per post.
      failures_.fetch_add(1, std::memory_order_relaxed);
      log::Printf("[Scheduler] 扫描失败: {}", due.error().message());
      return;
    }
    for (const auto& post : *due) {
      // One post that cannot be saved is skipped, so it does not hold up the others.
      if (auto ok = store_.ClearSchedule(post.id); !ok) {
        failures_.fetch_add(1, std::memory_order_relaxed);
        log::Printf("[Scheduler] 发布 postID={} 失败: {}", post.id, ok.error().message());
        continue;
      }
      log::Printf("[Scheduler] 定时发布 postID={} title={}", post.id, log::Quote(post.title));
    }
  } catch (const std::exception& e) {
    failures_.fetch_add(1, std::memory_order_relaxed);
    log::Printf("[Scheduler] panic recovered: {}", e.what());
  } catch (...) {
    failures_.fetch_add(1, std::memory_order_relaxed);
    log::Line("[Scheduler] panic recovered: unknown error");
  }
}

}  // namespace lv::posts
