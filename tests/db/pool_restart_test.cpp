// The pool across a restart of the PostgreSQL server: every connection lent
// and waiting on a lock when the server goes down, the server back on the
// same port, and the health check and the next borrowers working again in
// a few seconds. The restart needs a cluster of its own (the shared test
// cluster serves every other test meanwhile), started with scripts/pg.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pqxx/connection>
#include <pqxx/nontransaction>
#include <pqxx/transaction>
#include <string>
#include <thread>
#include <vector>

#include "db/health.h"
#include "db/pool.h"
#include "support/log_capture.h"

namespace lv::db {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCluster = "pool-restart";

std::string SourceDir() {
  const char* dir = std::getenv("LV_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// Runs scripts/pg.sh with `args`; its standard output.
std::string PgScript(const std::string& args) {
  std::string command = "bash '" + SourceDir() + "/scripts/pg.sh' " + args + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    if (pclose(pipe) != 0) ADD_FAILURE() << "failed: " << command;
  }
  return out;
}

class PoolRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests of this file take turns with the one cluster.
    lock_fd_ = open((SourceDir() + "/.local/pool-restart.lock").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(lock_fd_, 0);
    ASSERT_EQ(flock(lock_fd_, LOCK_EX), 0);
    PgScript(std::string("start ") + kCluster + " --fast --trust");
    std::string env = PgScript(std::string("env ") + kCluster);
    auto at = env.find("PGPORT=");
    ASSERT_NE(at, std::string::npos) << env;
    port_ = std::stoi(env.substr(at + 7));
    dsn_ = "host=127.0.0.1 port=" + std::to_string(port_) +
           " user=postgres dbname=postgres sslmode=disable connect_timeout=2";
    pqxx::connection conn(dsn_);
    pqxx::nontransaction tx(conn);
    tx.exec("DROP TABLE IF EXISTS members");
    tx.exec("CREATE TABLE members (id int PRIMARY KEY, energy int NOT NULL)");
    tx.exec("INSERT INTO members VALUES (1, 0)");
  }
  void TearDown() override {
    PgScript(std::string("stop ") + kCluster);
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  int lock_fd_ = -1;
  int port_ = 0;
  std::string dsn_;
};

TEST_F(PoolRestartTest, AFullPoolRecoversFromAServerRestart) {
  constexpr int kSize = 12;
  auto pool = Pool::Open(dsn_, {.size = kSize, .wait = std::chrono::milliseconds(1000)}).value();

  // One member's row is locked from outside; every pooled connection waits
  // for it inside a transaction, as a burst of one member's tips would.
  auto holder = std::make_unique<pqxx::connection>(dsn_);
  auto holder_tx = std::make_unique<pqxx::work>(*holder);
  holder_tx->exec("SELECT energy FROM members WHERE id = 1 FOR UPDATE");
  std::atomic<int> lost{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kSize; ++i) {
    waiters.emplace_back([&] {
      auto done = pool->Transaction([](Querier& tx) -> Result<void> {
        auto row = tx.Exec("UPDATE members SET energy = energy + 1 WHERE id = 1");
        if (!row) return Fail(row.error());
        return {};
      });
      if (!done && done.error().Is(ErrConnection)) ++lost;
    });
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (pool->Stats().open < kSize && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(pool->Stats().open, kSize);
  ASSERT_EQ(pool->Stats().idle, 0);

  SetDBHealthyForTesting(true);
  testing::LogCapture log;
  PgScript(std::string("stop ") + kCluster);
  for (auto& t : waiters) t.join();
  try {
    holder_tx.reset();  // its server is gone: nothing to roll back
  } catch (const std::exception&) {
  }
  holder.reset();
  EXPECT_EQ(lost.load(), kSize) << log.Dump();

  // Down: the health check sees it.
  CheckDBHealth(*pool);
  EXPECT_FALSE(DBHealthy());

  PgScript(std::string("start ") + kCluster + " --fast --trust --port " + std::to_string(port_));
  const auto back = Clock::now();
  while (!DBHealthy() && Clock::now() - back < std::chrono::seconds(10)) {
    CheckDBHealth(*pool);
    if (!DBHealthy()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(DBHealthy()) << log.Dump();
  EXPECT_LT(Clock::now() - back, std::chrono::seconds(10));

  // Every borrower after the recovery gets a live connection, not one of
  // those opened before the restart.
  std::vector<std::thread> readers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 2 * kSize; ++i) {
    readers.emplace_back([&] {
      if (!pool->Exec("SELECT energy FROM members WHERE id = 1")) ++failed;
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(failed.load(), 0) << log.Dump();
  SetDBHealthyForTesting(true);
}

TEST_F(PoolRestartTest, IdleConnectionsOfADeadServerAreNotLentOneByOne) {
  constexpr int kSize = 8;
  auto pool = Pool::Open(dsn_, {.size = kSize, .wait = std::chrono::milliseconds(1000)}).value();
  {
    // Open every connection, then let them all go idle.
    std::vector<std::thread> readers;
    for (int i = 0; i < kSize; ++i) {
      readers.emplace_back([&] { (void)pool->Exec("SELECT pg_sleep(0.2)"); });
    }
    for (auto& t : readers) t.join();
  }
  ASSERT_EQ(pool->Stats().idle, kSize);

  PgScript(std::string("stop ") + kCluster);
  PgScript(std::string("start ") + kCluster + " --fast --trust --port " + std::to_string(port_));

  // At most one borrower learns that the server restarted; the rest get
  // fresh connections.
  int failures = 0;
  for (int i = 0; i < kSize; ++i) {
    if (!pool->Exec("SELECT 1")) ++failures;
  }
  EXPECT_LE(failures, 1);
  SetDBHealthyForTesting(true);
  CheckDBHealth(*pool);
  EXPECT_TRUE(DBHealthy());
}

}  // namespace
}  // namespace lv::db
