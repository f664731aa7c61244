// Start-up data that must exist: the single community-fund row and the
// e-mail indexes of `users` (unique only among rows not soft-deleted).
#pragma once

#include <string>

#include "db/querier.h"

namespace lv::db {

// Inserts community_funds row 1 with balance 0 unless it exists; an existing
// row is left as it is.
[[nodiscard]] Result<void> SeedCommunityFund(Querier& db);

// The three statements, in order. On failure the error names the statement
// (returned through `failed_statement`).
[[nodiscard]] Result<void> EnsureEmailIndexes(Querier& db, std::string* failed_statement);

}  // namespace lv::db
