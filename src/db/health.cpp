#include "db/health.h"

#include <atomic>

#include "base/log.h"

namespace lv::db {
namespace {

std::atomic<bool> g_db_healthy{true};

}  // namespace

bool DBHealthy() { return g_db_healthy.load(); }

void SetDBHealthyForTesting(bool healthy) { g_db_healthy.store(healthy); }

void CheckDBHealth(Pool& pool) {
  auto ok = pool.Ping();
  if (!ok && ok.error().Is(ErrConnection)) {
    // The connection that failed may have been the last of a generation
    // the server no longer knows (it restarted): the pool has dropped them
    // all, so a second ping opens a fresh one and says what is true now.
    ok = pool.Ping();
  }
  if (!ok && ok.error().Is(ErrPoolTimeout)) {
    // Every connection is busy: the database answers, it is the pool that
    // is full. Sending every page to 503 would only make that worse, so the
    // state stays as the last real answer left it.
    log::Printf("[DBHealth] 连接池繁忙，本次跳过检查: {}", ok.error().message());
    return;
  }
  if (ok) {
    if (!g_db_healthy.exchange(true)) log::Line("[DBHealth] 数据库已恢复，退出降级模式");
    return;
  }
  if (g_db_healthy.exchange(false)) {
    log::Printf("[DBHealth] 数据库不可达，整站进入降级模式: {}", ok.error().message());
  }
}

std::unique_ptr<PeriodicTask> StartDBHealthCheck(Pool& pool, std::chrono::milliseconds period) {
  return std::make_unique<PeriodicTask>("DBHealth", period, [&pool] { CheckDBHealth(pool); });
}

}  // namespace lv::db
