/*
 * Creates a randomly named database through the admin DSN, then derives a DSN that points at it.
 * The pool and ExecRaw both use that second DSN, while creating and dropping go through the first.
 */
#include "support/test_db.h"

#include <cstdlib>
#include <pqxx/connection>
#include <pqxx/nontransaction>
#include <stdexcept>

#include "base/random.h"

namespace lv::testing {
namespace {

// Replaces (or appends) "dbname=..." in a keyword DSN.
std::string WithDbName(const std::string& dsn, const std::string& name) {
  // Rebuilds the DSN word by word: "host=h dbname=a" with name "b" becomes "host=h dbname=b". It
  // splits at each space, so quoted values must not contain any.
  std::string out;
  std::size_t pos = 0;
  bool replaced = false;
  while (pos < dsn.size()) {
    std::size_t end = dsn.find(' ', pos);
    if (end == std::string::npos) end = dsn.size();
    std::string part = dsn.substr(pos, end - pos);
    if (part.rfind("dbname=", 0) == 0) {
      part = "dbname=" + name;
      replaced = true;
    }
    if (!part.empty()) out += (out.empty() ? "" : " ") + part;
    pos = end + 1;
  }
  if (!replaced) out += " dbname=" + name;
  return out;
}

void RunAdmin(const std::string& dsn, const std::string& sql) {
  pqxx::connection conn(dsn);
  // PostgreSQL refuses CREATE and DROP DATABASE inside a transaction block.
  pqxx::nontransaction tx(conn);
  tx.exec(sql);
}

}  // namespace

std::string TestDatabase::AdminDsn() {
  const char* dsn = std::getenv("LV_TEST_PG");
  if (dsn == nullptr || *dsn == '\0') {
    throw std::runtime_error("LV_TEST_PG is not set: run the tests with scripts/test.sh");
  }
  return dsn;
}

TestDatabase::TestDatabase() {
  name_ = "lv_test_" + RandomHex(6).value();
  RunAdmin(AdminDsn(), "CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
  dsn_ = WithDbName(AdminDsn(), name_);
}

TestDatabase::~TestDatabase() {
  // Closes the pool's own connections before the drop; FORCE ends those still open elsewhere.
  pool_.reset();
  try {
    RunAdmin(AdminDsn(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // A leftover test database is harmless; the cluster is thrown away.
  }
}

db::Pool& TestDatabase::pool() {
  if (!pool_) pool_ = db::Pool::Open(dsn_, {.size = 8}).value();
  return *pool_;
}

void TestDatabase::ExecRaw(const std::string& sql) { RunAdmin(dsn_, sql); }

}  // namespace lv::testing
