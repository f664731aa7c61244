// A unit of work: one transaction that a service hands to several stores,
// committed or rolled back as one, and the follow-ups that may run only once
// it has committed (cache invalidation, notifications, work handed to a
// background queue).
//
//   auto ok = db::RunUnitOfWork(pool, [&](db::UnitOfWork& work) -> Result<void> {
//     auto posts = post_store.WithTx(work.tx());
//     auto ledger = energy_store.WithTx(work.tx());
//     ...
//     work.AfterCommit([this] { home_cache_.Invalidate(); });
//     return {};
//   });
//
// A service that takes part in a caller's unit of work receives the
// UnitOfWork& rather than starting its own: units of work do not nest.
#pragma once

#include <functional>
#include <vector>

#include "base/error.h"
#include "db/querier.h"

namespace lv::db {

class UnitOfWork {
 public:
  explicit UnitOfWork(Querier& tx) : tx_(tx) {}
  UnitOfWork(const UnitOfWork&) = delete;
  UnitOfWork& operator=(const UnitOfWork&) = delete;

  // The transaction, for stores to bind to.
  Querier& tx() const { return tx_; }

  // Runs after a successful commit, in the order added; never after a
  // rollback. An action reports its own failures: the commit stands.
  void AfterCommit(std::function<void()> action) { after_commit_.push_back(std::move(action)); }

 private:
  friend Result<void> RunUnitOfWork(Querier& db, const std::function<Result<void>(UnitOfWork&)>&);
  Querier& tx_;
  std::vector<std::function<void()>> after_commit_;
};

// Runs `work` in one transaction on `db`: commits when it succeeds, rolls
// back when it fails or throws (the exception goes on), then runs the
// after-commit actions.
[[nodiscard]] Result<void> RunUnitOfWork(Querier& db,
                                         const std::function<Result<void>(UnitOfWork&)>& work);

}  // namespace lv::db
