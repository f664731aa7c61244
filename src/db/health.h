// Database health: a process-wide flag, true at start, kept current by a
// background loop that pings the database. The database-health guard reads
// it on every request; only the loop writes it.
#pragma once

#include <chrono>
#include <memory>

#include "base/periodic.h"
#include "db/pool.h"

namespace lv::db {

bool DBHealthy();

// One health check: ping, update the flag with one atomic exchange, and log
// the outage and the recovery once per transition. A pool too busy to lend
// a connection says nothing about the database: the flag stays.
void CheckDBHealth(Pool& pool);

// Runs CheckDBHealth every `period` (the first check one period after the
// call) until the returned task is destroyed; returns at once.
[[nodiscard]] std::unique_ptr<PeriodicTask> StartDBHealthCheck(
    Pool& pool, std::chrono::milliseconds period = std::chrono::seconds(5));

// For tests of guards that read the flag.
void SetDBHealthyForTesting(bool healthy);

}  // namespace lv::db
