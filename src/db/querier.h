// Running SQL. A Querier is either the pool itself (each statement in its own
// implicit transaction) or one open transaction; stores are written against
// Querier so the same store code runs inside or outside a transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <pqxx/result>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace lv::db {

// A statement parameter in text form; nullopt is SQL NULL. PostgreSQL infers
// the type from the statement, so every value travels as text.
using Param = std::optional<std::string>;
using Params = std::vector<Param>;

Param ToParam(TimePoint t);
inline Param ToParam(std::string s) { return Param(std::move(s)); }
inline Param ToParam(std::string_view s) { return Param(std::string(s)); }
inline Param ToParam(const char* s) { return Param(std::string(s)); }
inline Param ToParam(bool b) { return Param(b ? "true" : "false"); }
inline Param ToParam(std::nullopt_t) { return std::nullopt; }
template <class T>
requires std::is_integral_v<T> Param ToParam(T v) { return Param(std::to_string(v)); }
template <class T>
Param ToParam(const std::optional<T>& v) {
  return v ? ToParam(*v) : std::nullopt;
}

// Args(a, b, c): the parameters $1, $2, $3 of a statement.
template <class... A>
Params Args(const A&... a) {
  return Params{ToParam(a)...};
}

// Kinds of failure that callers test for with lv::Is().
extern const Error ErrNoRows;           // a single-row read found nothing
extern const Error ErrUniqueViolation;  // SQLSTATE 23505
extern const Error ErrPoolTimeout;      // no connection free in time
extern const Error ErrConnection;       // the server could not be reached

class Querier {
 public:
  using TxFn = std::function<Result<void>(Querier&)>;

  virtual ~Querier() = default;

  // Runs one statement with bound parameters ($1, $2, ...). Statements are
  // prepared once per connection and reused.
  [[nodiscard]] virtual Result<pqxx::result> Exec(const std::string& sql,
                                                  const Params& params = {}) = 0;

  // Runs fn with a Querier bound to one transaction: committed when fn
  // succeeds, rolled back when it fails. Inside a transaction this joins it.
  [[nodiscard]] virtual Result<void> Transaction(const TxFn& fn) = 0;

  // Exactly one row, or ErrNoRows.
  [[nodiscard]] Result<pqxx::row> ExecOne(const std::string& sql, const Params& params = {});
};

}  // namespace lv::db
