// The connection pool and units of work over a real database: rollback,
// waiting for a connection, a broken connection replaced, the health check.
#include "db/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pqxx/connection>
#include <pqxx/nontransaction>
#include <stdexcept>
#include <thread>

#include "db/health.h"
#include "db/unit_of_work.h"
#include "support/log_capture.h"
#include "support/test_db.h"

namespace lv::db {
namespace {

using ::lv::testing::LogCapture;
using ::lv::testing::TestDatabase;

// Runs SQL on the cluster's admin database, outside every pool.
void AsAdmin(const std::string& sql) {
  pqxx::connection conn(TestDatabase::AdminDsn());
  pqxx::nontransaction tx(conn);
  tx.exec(sql);
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.pool().Exec("CREATE TABLE items (name text PRIMARY KEY)"));
  }

  std::int64_t Count() {
    return db_.pool().ExecOne("SELECT COUNT(*) FROM items").value()[0].as<std::int64_t>();
  }

  TestDatabase db_;
};

TEST_F(PoolTest, AFailedUnitOfWorkLeavesNothingAndSkipsItsFollowUps) {
  int followed_up = 0;
  auto failed = RunUnitOfWork(db_.pool(), [&](UnitOfWork& work) -> Result<void> {
    if (auto ok = work.tx().Exec("INSERT INTO items VALUES ('a')"); !ok) return Fail(ok.error());
    work.AfterCommit([&] { ++followed_up; });
    // The second store's write fails: the first one's goes too.
    auto dup = work.tx().Exec("INSERT INTO items VALUES ('a')");
    EXPECT_TRUE(dup.error().Is(ErrUniqueViolation));
    return Fail(dup.error());
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(followed_up, 0);

  auto done = RunUnitOfWork(db_.pool(), [&](UnitOfWork& work) -> Result<void> {
    if (auto ok = work.tx().Exec("INSERT INTO items VALUES ('b')"); !ok) return Fail(ok.error());
    work.AfterCommit([&] {
      ++followed_up;
      EXPECT_EQ(Count(), 1);  // the commit is visible to the follow-up
    });
    EXPECT_EQ(followed_up, 0);  // not before the commit
    return {};
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(followed_up, 1);
}

TEST_F(PoolTest, AThrowingUnitOfWorkRollsBack) {
  EXPECT_THROW((void)RunUnitOfWork(db_.pool(),
                                   [](UnitOfWork& work) -> Result<void> {
                                     (void)work.tx().Exec("INSERT INTO items VALUES ('x')");
                                     throw std::runtime_error("boom");
                                   }),
               std::runtime_error);
  EXPECT_EQ(Count(), 0);
}

TEST_F(PoolTest, BorrowersWaitForAFreeConnectionThenTimeOut) {
  auto pool = Pool::Open(db_.dsn(), {.size = 1, .wait = std::chrono::milliseconds(200)}).value();
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    (void)pool->Transaction([&](Querier& tx) -> Result<void> {
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      return Fail(tx.Exec("SELECT 1") ? "done" : "failed");
    });
  });
  while (!holding) std::this_thread::yield();
  auto res = pool->Exec("SELECT 1");
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(ErrPoolTimeout));
  // The health check cannot borrow a connection either, but a busy pool is
  // not a database outage: the site stays up.
  SetDBHealthyForTesting(true);
  {
    LogCapture log;
    CheckDBHealth(*pool);
    EXPECT_TRUE(DBHealthy());
    EXPECT_TRUE(log.Has("[DBHealth] 连接池繁忙")) << log.Dump();
  }
  holder.join();
  EXPECT_TRUE(pool->Exec("SELECT 1"));  // free again
}

TEST_F(PoolTest, ABrokenConnectionIsDroppedAndReplaced) {
  auto pool = Pool::Open(db_.dsn(), {.size = 1}).value();
  auto pid = pool->ExecOne("SELECT pg_backend_pid()").value()[0].as<int>();
  db_.ExecRaw("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  LogCapture log;
  auto lost = pool->Exec("SELECT 1");
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().Is(ErrConnection)) << lost.error().message();
  // The next borrower gets a fresh connection.
  auto again = pool->ExecOne("SELECT pg_backend_pid()");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_NE((*again)[0].as<int>(), pid);
}

TEST_F(PoolTest, TheHealthCheckNoticesAnUnreachableDatabaseOnce) {
  TestDatabase doomed;
  auto pool = Pool::Open(doomed.dsn(), {.size = 1, .wait = std::chrono::milliseconds(500)}).value();
  SetDBHealthyForTesting(true);
  // The database refuses new connections, and the pooled one is cut.
  AsAdmin("ALTER DATABASE " + doomed.name() + " ALLOW_CONNECTIONS false");
  AsAdmin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
          doomed.name() + "'");
  LogCapture log;
  CheckDBHealth(*pool);
  CheckDBHealth(*pool);
  EXPECT_FALSE(DBHealthy());
  EXPECT_EQ(log.Count("[DBHealth] 数据库不可达"), 1) << log.Dump();
  AsAdmin("ALTER DATABASE " + doomed.name() + " ALLOW_CONNECTIONS true");
  CheckDBHealth(*pool);
  EXPECT_TRUE(DBHealthy());
  SetDBHealthyForTesting(true);
}

}  // namespace
}  // namespace lv::db
