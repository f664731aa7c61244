// One pooled PostgreSQL connection with the statements prepared on it.
// Not thread-safe: a connection has one borrower at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <pqxx/connection>
#include <pqxx/transaction_base>
#include <string>
#include <unordered_map>

#include "db/querier.h"

namespace lv::db {

class Connection {
 public:
  // Opens a connection; throws pqxx exceptions on failure (callers convert).
  // `epoch` is the pool's count of dead links when this one was opened.
  Connection(const std::string& dsn, std::uint64_t epoch);

  pqxx::connection& raw() { return *conn_; }

  // Runs `sql` as a prepared statement inside `tx`, preparing it on this
  // connection the first time. Throws pqxx exceptions.
  pqxx::result Run(pqxx::transaction_base& tx, const std::string& sql, const Params& params);

  std::uint64_t epoch() const { return epoch_; }
  bool broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }

 private:
  std::unique_ptr<pqxx::connection> conn_;
  std::unordered_map<std::string, std::string> prepared_;  // sql -> name
  std::uint64_t epoch_;
  bool broken_ = false;
};

// Runs `body` and turns any pqxx or standard exception into an Error, marking
// the connection broken when the link to the server failed, however that was
// reported (a lost socket, the server's "terminating connection" error while
// it shuts down, a commit whose outcome is unknown). Slow (>200 ms)
// and failed statements are logged with their SQL text (never parameters).
Result<pqxx::result> Guarded(Connection& conn, const std::string& sql,
                             const std::function<pqxx::result()>& body);

}  // namespace lv::db
