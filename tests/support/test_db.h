// A fresh, empty PostgreSQL database on the test cluster started by
// scripts/test.sh (libpq DSN in LV_TEST_PG), dropped again on destruction.
#pragma once

#include <memory>
#include <string>

#include "db/pool.h"

namespace lv::testing {

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& name() const { return name_; }
  // DSN of this database.
  const std::string& dsn() const { return dsn_; }
  // A pool over this database (opened on first use).
  db::Pool& pool();

  // Runs SQL through the admin connection of this database, outside any
  // pool (DDL fixtures, DROP/ALTER that must not be prepared). Throws on error.
  void ExecRaw(const std::string& sql);

  // The admin DSN from LV_TEST_PG; throws with a hint when unset.
  static std::string AdminDsn();

 private:
  std::string name_;
  std::string dsn_;
  std::unique_ptr<db::Pool> pool_;
};

}  // namespace lv::testing
