// One pooled PostgreSQL connection with the statements prepared on it.
// Not thread-safe: a connection has one borrower at a time.
#pragma once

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
  explicit Connection(const std::string& dsn);

  pqxx::connection& raw() { return *conn_; }

  // Runs `sql` as a prepared statement inside `tx`, preparing it on this
  // connection the first time. Throws pqxx exceptions.
  pqxx::result Run(pqxx::transaction_base& tx, const std::string& sql, const Params& params);

  bool broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }

 private:
  std::unique_ptr<pqxx::connection> conn_;
  std::unordered_map<std::string, std::string> prepared_;  // sql -> name
  bool broken_ = false;
};

// Runs `body` and turns any pqxx or standard exception into an Error, marking
// the connection broken when the link to the server failed. Slow (>200 ms)
// and failed statements are logged with their SQL text (never parameters).
Result<pqxx::result> Guarded(Connection& conn, const std::string& sql,
                             const std::function<pqxx::result()>& body);

}  // namespace lv::db
