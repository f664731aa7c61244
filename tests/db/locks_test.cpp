// Member row locks over a real database: transactions that change the same
// members in opposite orders never deadlock once they lock through
// LockUsers.
#include "db/locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "db/unit_of_work.h"
#include "support/test_db.h"

namespace lv::db {
namespace {

using ::lv::testing::TestDatabase;

class LockUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.pool().Exec("CREATE TABLE users (id bigint PRIMARY KEY, n bigint NOT NULL)"));
    ASSERT_TRUE(db_.pool().Exec("INSERT INTO users SELECT g, 0 FROM generate_series(1, 4) g"));
  }

  TestDatabase db_;
};

TEST_F(LockUsersTest, AnswersTheExistingRowsOnceEachInIdOrder) {
  struct Case {
    std::vector<std::int64_t> asked;
    std::vector<std::int64_t> found;
  } cases[] = {
      {{3, 1, 2}, {1, 2, 3}}, {{4, 4, 2, 4}, {2, 4}}, {{9, 2, 7}, {2}}, {{9}, {}}, {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> found;
    auto ok = RunUnitOfWork(db_.pool(), [&](UnitOfWork& work) -> Result<void> {
      auto locked = LockUsers(work.tx(), c.asked);
      if (!locked) return Fail(locked.error());
      found = *locked;
      return {};
    });
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(found, c.found) << ::testing::PrintToString(c.asked);
  }
}

// Each worker changes the same four rows in its own order (some the exact
// reverse of others), holding each row until it commits: without the locks
// taken first, PostgreSQL would end some of them with "deadlock detected".
TEST_F(LockUsersTest, OppositeOrdersOfChangeNeverDeadlock) {
  constexpr int kWorkers = 6;
  constexpr int kRounds = 30;
  std::atomic<int> failures{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      std::vector<std::int64_t> order = {1, 2, 3, 4};
      std::rotate(order.begin(), order.begin() + w % 4, order.end());
      if (w % 2 == 1) std::reverse(order.begin(), order.end());
      ready.fetch_add(1);
      while (ready.load() < kWorkers) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        auto ok = RunUnitOfWork(db_.pool(), [&](UnitOfWork& work) -> Result<void> {
          auto locked = LockUsers(work.tx(), order);
          if (!locked) return Fail(locked.error());
          for (std::int64_t id : order) {
            auto res = work.tx().Exec("UPDATE users SET n = n + 1 WHERE id = $1", Args(id));
            if (!res) return Fail(res.error());
          }
          return {};
        });
        if (!ok) {
          failures.fetch_add(1);
          ADD_FAILURE() << ok.error().message();
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto sum = db_.pool().ExecOne("SELECT sum(n) FROM users");
  ASSERT_TRUE(sum);
  EXPECT_EQ((*sum)[0].as<std::int64_t>(), kWorkers * kRounds * 4);
}

}  // namespace
}  // namespace lv::db
