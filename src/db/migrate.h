// Additive schema migration: brings a live database up to the table
// definitions of schema.h. Creates missing tables, columns and indexes and
// alters column types, nullability and defaults that differ; never drops a
// table, column or index and never touches data. Idempotent: a second run
// issues no DDL. Runs in one transaction under an advisory lock, so several
// server processes starting together migrate one after the other.
#pragma once

#include <vector>

#include "db/querier.h"
#include "db/schema.h"

namespace lv::db {

[[nodiscard]] Result<void> Migrate(Querier& db, const std::vector<TableDef>& tables);

}  // namespace lv::db
