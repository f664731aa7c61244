// A bounded pool of PostgreSQL connections, shared by every store.
//
// Thread-safe. Connections are opened lazily up to `size`; a borrower waits
// up to `wait` for a free one. A connection that breaks is dropped and a new
// one is opened on demand. Each connection keeps its own prepared statements.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "db/querier.h"

namespace lv::db {

struct PoolOptions {
  int size = 16;
  std::chrono::milliseconds wait{5000};
};

// A snapshot of the pool for readiness and metrics.
struct PoolStats {
  int size = 0;     // the most connections it opens
  int open = 0;     // idle + in use
  int idle = 0;
  int waiting = 0;  // callers waiting for a connection now
  std::uint64_t waits = 0;         // acquisitions that had to wait
  std::uint64_t timeouts = 0;      // waits that gave up
  double wait_seconds = 0;         // time spent waiting, in all
};

class Pool final : public Querier {
 public:
  // Opens the pool and checks one connection.
  [[nodiscard]] static Result<std::unique_ptr<Pool>> Open(const std::string& dsn,
                                                          PoolOptions options = {});
  ~Pool() override;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  Result<pqxx::result> Exec(const std::string& sql, const Params& params = {}) override;
  Result<void> Transaction(const TxFn& fn) override;

  // Checks that a connection can be borrowed and answers "SELECT 1".
  [[nodiscard]] Result<void> Ping();

  int size() const;
  PoolStats Stats() const;

  struct State;  // opaque, defined in pool.cpp

 private:
  explicit Pool(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// How many borrows on the calling thread gave up waiting for a connection,
// ever: a request compares it before and after to learn whether a failure
// it answers was the pool being full.
std::uint64_t PoolTimeoutsOnThisThread();

}  // namespace lv::db
