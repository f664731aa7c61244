// Locks held until a unit of work ends: named locks, for a row that does not
// exist yet (a member's first like of a post, their default folder) and so
// cannot be locked itself, and the row locks of members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace lv::db {

class Querier;

// Holds the lock named `name` until the transaction `tx` ends; another
// transaction asking for the same name waits for it. Names are hashed to
// 64 bits, so two names may share a lock: that only makes them wait.
[[nodiscard]] Result<void> LockUntilCommit(Querier& tx, const std::string& name);

// Locks the `users` rows of `ids` FOR UPDATE until the transaction `tx`
// ends, in ascending id order whatever order `ids` come in (a repeated id
// counts once). Returns the ids of the rows that exist, deleted members
// included, ascending.
//
// Every transaction that changes two or more member rows calls this before
// its first change of any of them: two transactions that each hold one
// member and want the other's row (two members following each other at the
// same moment) would otherwise wait on each other until PostgreSQL ends one
// with "deadlock detected". Rows of other tables keep their own place in the
// order: a post before its members, the community fund after them.
// REQUIRES: `tx` is a transaction; on the pool itself the locks end with the
// statement.
[[nodiscard]] Result<std::vector<std::int64_t>> LockUsers(Querier& tx,
                                                          std::vector<std::int64_t> ids);

}  // namespace lv::db
