/*
 * Runs SQL as prepared statements on one connection and turns what pqxx throws into Results. Run
 * lets exceptions escape, so Guarded is the boundary that times the work, catches the failure and
 * decides whether the connection stays usable. That decision travels in the connection's broken
 * flag, while the caller sees only the error and its kind.
 */
#include "db/connection.h"

#include <chrono>
#include <pqxx/except>
#include <pqxx/prepared_statement>

#include "base/log.h"

namespace lv::db {
namespace {

constexpr auto kSlowStatement = std::chrono::milliseconds(200);

// Folds each run of spaces, tabs and newlines into one space and drops it at both ends, so a log
// entry stays on one line: "\n SELECT\n  1 " becomes "SELECT 1".
std::string OneLine(std::string_view sql) {
  std::string out;
  bool space = false;
  for (char ch : sql) {
    if (ch == '\n' || ch == '\t' || ch == ' ') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(ch);
  }
  return out;
}

// SQLSTATEs that end the session with the server: connection exceptions
// (class 08) and the server shutting down or restarting (57P01-57P03).
bool EndsTheSession(const std::string& sqlstate) {
  return sqlstate.starts_with("08") || sqlstate == "57P01" || sqlstate == "57P02" ||
         sqlstate == "57P03";
}

}  // namespace

Connection::Connection(const std::string& dsn, std::uint64_t epoch)
    : conn_(std::make_unique<pqxx::connection>(dsn)), epoch_(epoch) {}

pqxx::result Connection::Run(pqxx::transaction_base& tx, const std::string& sql,
                             const Params& params) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    // Entries are never removed, so the size gives a fresh name each time: lv1, then lv2.
    std::string name = "lv" + std::to_string(prepared_.size() + 1);
    // Prepared before it is recorded: if this throws, the map holds no name the server does not
    // know.
    conn_->prepare(name, sql);
    it = prepared_.emplace(sql, std::move(name)).first;
  }
  return tx.exec_prepared(it->second, pqxx::prepare::make_dynamic_params(params));
}

Result<pqxx::result> Guarded(Connection& conn, const std::string& sql,
                             const std::function<pqxx::result()>& body) {
  auto started = std::chrono::steady_clock::now();
  try {
    pqxx::result res = body();
    auto took = std::chrono::steady_clock::now() - started;
    // Only statements that succeed get here. The cast below truncates, so 200.7 ms is logged as
    // 200ms.
    if (took > kSlowStatement) {
      log::Printf("[SQL] 慢查询 {}ms: {}",
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                  OneLine(sql));
    }
    return res;
  } catch (const pqxx::broken_connection& e) {
    conn.MarkBroken();
    log::Printf("[SQL] 连接中断: {} | {}", OneLine(e.what()), OneLine(sql));
    return Fail(Error::Kind(OneLine(e.what()), ErrConnection));
  } catch (const pqxx::unique_violation& e) {
    // An expected refusal that callers handle; not worth a log line.
    return Fail(Error::Kind(OneLine(e.what()), ErrUniqueViolation));
  } catch (const pqxx::sql_error& e) {
    // This handler must follow the unique_violation one, which is a subclass of sql_error. A
    // shutdown can arrive as an ordinary SQL error such as 57P01, hence the second look at the
    // code and the socket.
    if (EndsTheSession(e.sqlstate()) || !conn.raw().is_open()) {
      conn.MarkBroken();
      log::Printf("[SQL] 连接中断: {} | {}", OneLine(e.what()), OneLine(sql));
      return Fail(Error::Kind(OneLine(e.what()), ErrConnection));
    }
    // The server merely refused the statement, so the connection is not marked broken.
    log::Printf("[SQL] 执行失败: {} | {}", OneLine(e.what()), OneLine(sql));
    return Fail(OneLine(e.what()));
  } catch (const pqxx::in_doubt_error& e) {
    // The commit may have taken effect, so repeating the work on this error could apply it twice.
    conn.MarkBroken();
    log::Printf("[SQL] 连接中断，提交结果未知: {} | {}", OneLine(e.what()), OneLine(sql));
    return Fail(Error::Kind(OneLine(e.what()), ErrConnection));
  } catch (const std::exception& e) {
    // Usage errors or a connection that failed mid-statement: don't reuse it.
    conn.MarkBroken();
    log::Printf("[SQL] 执行失败: {} | {}", OneLine(e.what()), OneLine(sql));
    return Fail(OneLine(e.what()));
  }
}

}  // namespace lv::db
