#include "db/pool.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <pqxx/nontransaction>
#include <pqxx/transaction>
#include <vector>

#include "base/log.h"
#include "db/connection.h"

namespace lv::db {

struct Pool::State {
  std::string dsn;
  PoolOptions options;

  std::mutex mu;
  std::condition_variable freed;
  std::vector<std::unique_ptr<Connection>> idle;  // guarded by mu
  int open = 0;                                   // guarded by mu; idle + lent
  // Guarded by mu: bumped whenever a connection is found dead. Connections
  // opened in an earlier epoch are not lent again: when one link to the
  // server died (a restart, a failover), its siblings are dead too.
  std::uint64_t epoch = 0;
  // Guarded by mu: who waits, and what waiting has cost.
  int waiting = 0;
  std::uint64_t waits = 0;
  std::uint64_t timeouts = 0;
  std::chrono::steady_clock::duration waited{};
};

namespace {

// The pool whose transaction this thread is inside, if any: borrowing a
// second connection of the same pool there can deadlock the whole pool
// (every connection held by a transaction waiting for one more).
thread_local const Pool::State* t_in_transaction = nullptr;
thread_local std::uint64_t t_pool_timeouts = 0;

void ReportNestedBorrow(const std::string& sql) {
  log::Printf("[SQL] 事务中另借连接，可能耗尽连接池: {}", sql);
#ifndef NDEBUG
  // Tests run debug builds: a nested borrow is a fault to fix, not to log.
  std::abort();
#endif
}

// Borrows one connection for its lifetime; gives it back (or drops it when
// broken) on destruction.
class Lease {
 public:
  static Result<Lease> Acquire(Pool::State& s, const std::string& sql);
  Lease(Lease&& other) noexcept : state_(other.state_), conn_(std::move(other.conn_)) {}
  ~Lease();
  Connection& conn() { return *conn_; }

 private:
  Lease(Pool::State& s, std::unique_ptr<Connection> c) : state_(&s), conn_(std::move(c)) {}
  Pool::State* state_;
  std::unique_ptr<Connection> conn_;
};

Result<Lease> Lease::Acquire(Pool::State& s, const std::string& sql) {
  if (t_in_transaction == &s) ReportNestedBorrow(sql);
  std::unique_lock lock(s.mu);
  auto available = [&] { return !s.idle.empty() || s.open < s.options.size; };
  if (!available()) {
    // Only a caller that must wait reads the clock.
    const auto started = std::chrono::steady_clock::now();
    ++s.waiting;
    ++s.waits;
    bool ready = s.freed.wait_for(lock, s.options.wait, available);
    --s.waiting;
    s.waited += std::chrono::steady_clock::now() - started;
    if (!ready) {
      ++s.timeouts;
      ++t_pool_timeouts;
      return Fail(ErrPoolTimeout);
    }
  }
  if (!s.idle.empty()) {
    auto conn = std::move(s.idle.back());
    s.idle.pop_back();
    return Lease(s, std::move(conn));
  }
  ++s.open;
  const std::uint64_t epoch = s.epoch;
  lock.unlock();
  try {
    return Lease(s, std::make_unique<Connection>(s.dsn, epoch));
  } catch (const std::exception& e) {
    lock.lock();
    --s.open;
    s.freed.notify_one();
    return Fail(Error::Kind(e.what(), ErrConnection));
  }
}

Lease::~Lease() {
  if (!conn_) return;  // moved from
  Pool::State& s = *state_;
  const bool dead = conn_->broken() || !conn_->raw().is_open();
  std::vector<std::unique_ptr<Connection>> dropped;
  {
    std::lock_guard lock(s.mu);
    if (dead) {
      // Whatever reported it, a dead link means its idle siblings are
      // suspect: they are closed now rather than lent one by one to fail.
      ++s.epoch;
      dropped.swap(s.idle);
      s.open -= static_cast<int>(dropped.size()) + 1;
      s.freed.notify_all();  // as many may open a connection as were dropped
    } else {
      if (conn_->epoch() != s.epoch) {
        --s.open;
      } else {
        s.idle.push_back(std::move(conn_));
      }
      s.freed.notify_one();
    }
  }
  // Closed outside the lock: a close may wait on the network.
  dropped.clear();
  conn_.reset();
}

// The statements of one open transaction.
class TxQuerier final : public Querier {
 public:
  TxQuerier(Connection& conn, pqxx::transaction_base& tx) : conn_(conn), tx_(tx) {}

  Result<pqxx::result> Exec(const std::string& sql, const Params& params) override {
    return Guarded(conn_, sql, [&] { return conn_.Run(tx_, sql, params); });
  }
  // Nested transactions join the outer one.
  Result<void> Transaction(const TxFn& fn) override { return fn(*this); }

 private:
  Connection& conn_;
  pqxx::transaction_base& tx_;
};

}  // namespace

Pool::Pool(std::unique_ptr<State> state) : state_(std::move(state)) {}
Pool::~Pool() = default;

Result<std::unique_ptr<Pool>> Pool::Open(const std::string& dsn, PoolOptions options) {
  // With no slots at all, every borrower would wait until the timeout.
  if (options.size < 1) options.size = 1;
  auto state = std::make_unique<State>();
  state->dsn = dsn;
  state->options = options;
  std::unique_ptr<Pool> pool(new Pool(std::move(state)));
  // Opens the first connection, so a wrong DSN or an unreachable server fails here and not at the
  // first query.
  if (auto ok = pool->Ping(); !ok) return Fail(ok.error());
  return pool;
}

PoolStats Pool::Stats() const {
  std::lock_guard lock(state_->mu);
  const State& s = *state_;
  return PoolStats{.size = s.options.size,
                   .open = s.open,
                   .idle = static_cast<int>(s.idle.size()),
                   .waiting = s.waiting,
                   .waits = s.waits,
                   .timeouts = s.timeouts,
                   .wait_seconds = std::chrono::duration<double>(s.waited).count()};
}

int Pool::size() const { return state_->options.size; }

Result<pqxx::result> Pool::Exec(const std::string& sql, const Params& params) {
  auto lease = Lease::Acquire(*state_, sql);
  if (!lease) return Fail(lease.error());
  Connection& conn = lease->conn();
  return Guarded(conn, sql, [&] {
    pqxx::nontransaction tx(conn.raw());
    return conn.Run(tx, sql, params);
  });
}

Result<void> Pool::Transaction(const TxFn& fn) {
  auto lease = Lease::Acquire(*state_, "BEGIN");
  if (!lease) return Fail(lease.error());
  Connection& conn = lease->conn();
  std::optional<pqxx::work> tx;
  auto begun = Guarded(conn, "BEGIN", [&] {
    tx.emplace(conn.raw());
    return pqxx::result();
  });
  if (!begun) return Fail(begun.error());

  TxQuerier querier(conn, *tx);
  Result<void> outcome;
  {
    // Cleared on every way out, throws included.
    struct InTransaction {
      const State* previous;
      explicit InTransaction(const State* s) : previous(std::exchange(t_in_transaction, s)) {}
      ~InTransaction() { t_in_transaction = previous; }
    } marker(state_.get());
    outcome = fn(querier);
  }
  if (!outcome) return outcome;  // tx's destructor rolls back
  auto committed = Guarded(conn, "COMMIT", [&] {
    tx->commit();
    return pqxx::result();
  });
  if (!committed) return Fail(committed.error());
  return {};
}

std::uint64_t PoolTimeoutsOnThisThread() { return t_pool_timeouts; }

Result<void> Pool::Ping() {
  auto res = Exec("SELECT 1");
  if (!res) return Fail(res.error());
  return {};
}

}  // namespace lv::db
