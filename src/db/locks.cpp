/*
 * Takes PostgreSQL locks inside the caller's transaction; there is no unlock call, because commit
 * or rollback releases them.
 */
#include "db/locks.h"

#include <algorithm>

#include "db/querier.h"
#include "db/sql_values.h"

namespace lv::db {

Result<void> LockUntilCommit(Querier& tx, const std::string& name) {
  auto res = tx.Exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", Args(name));
  if (!res) return Fail(res.error());
  return {};
}

Result<std::vector<std::int64_t>> LockUsers(Querier& tx, std::vector<std::int64_t> ids) {
  // std::unique removes only adjacent repeats, so the sort must come first: {7, 3, 7} becomes {3,
  // 7}.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return ids;
  // The rows are locked as they leave the sort, so in id order.
  auto rows = tx.Exec("SELECT id FROM users WHERE id = ANY($1::bigint[]) ORDER BY id FOR UPDATE",
                      Args(BigintArray(ids)));
  if (!rows) return Fail(rows.error());
  // May end up shorter than ids, since an id without a row is left out rather than reported as an
  // error.
  std::vector<std::int64_t> found;
  found.reserve(rows->size());
  for (const auto& r : *rows) found.push_back(r[0].as<std::int64_t>());
  return found;
}

}  // namespace lv::db
