// Named locks for a unit of work: a row that does not exist yet (a member's
// first like of a post, their default folder) cannot be locked, but its name
// can.
#pragma once

#include <string>

#include "base/error.h"

namespace lv::db {

class Querier;

// Holds the lock named `name` until the transaction `tx` ends; another
// transaction asking for the same name waits for it. Names are hashed to
// 64 bits, so two names may share a lock: that only makes them wait.
[[nodiscard]] Result<void> LockUntilCommit(Querier& tx, const std::string& name);

}  // namespace lv::db
