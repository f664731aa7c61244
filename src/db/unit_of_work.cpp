/*
 * Runs a caller's work inside one database transaction and carries the follow-ups it registered
 * out of the transaction, to run them once the commit has succeeded.
 */
#include "db/unit_of_work.h"

#include <exception>

#include "base/log.h"

namespace lv::db {

Result<void> RunUnitOfWork(Querier& db, const std::function<Result<void>(UnitOfWork&)>& work) {
  std::vector<std::function<void()>> after_commit;
  auto committed = db.Transaction([&](Querier& tx) -> Result<void> {
    UnitOfWork unit(tx);
    auto ok = work(unit);
    if (ok) after_commit = std::move(unit.after_commit_);
    return ok;
  });
  // A failed commit also returns here, so follow-ups already collected are dropped without
  // running.
  if (!committed) return committed;
  for (auto& action : after_commit) {
    try {
      action();
    } catch (const std::exception& e) {
      log::Printf("[UnitOfWork] 提交后的操作失败: {}", e.what());
    }
  }
  return {};
}

}  // namespace lv::db
