/*
 * Takes an advisory lock inside the caller's transaction; run on the pool itself, it would end
 * with its own statement.
 */
#include "db/locks.h"

#include "db/querier.h"

namespace lv::db {

Result<void> LockUntilCommit(Querier& tx, const std::string& name) {
  auto res = tx.Exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", Args(name));
  if (!res) return Fail(res.error());
  return {};
}

}  // namespace lv::db
