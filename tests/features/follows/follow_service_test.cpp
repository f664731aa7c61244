// The follow service over a real database, without the HTTP layer: two
// members following each other at the same moment, round after round.
#include "features/follows/follow_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/follows/follow_repo.h"
#include "support/test_db.h"

namespace lv::follows {
namespace {

class FollowServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    for (const char* name : {"甲", "乙"}) {
      auto row = db_.pool().ExecOne(
          "INSERT INTO users (email, password_hash, username, created_at, updated_at) "
          "VALUES ($1 || '@example.com', 'x', $1, now(), now()) RETURNING id",
          db::Args(std::string(name)));
      ASSERT_TRUE(row);
      ids_.push_back((*row)[0].as<std::int64_t>());
    }
  }

  std::int64_t Number(const std::string& sql, std::int64_t id) {
    auto row = db_.pool().ExecOne(sql, db::Args(id));
    EXPECT_TRUE(row) << sql;
    return row ? (*row)[0].as<std::int64_t>() : -1;
  }

  ::lv::testing::TestDatabase db_;
  FollowRepo repo_{db_.pool()};
  FollowService service_{db_.pool(), repo_};
  std::vector<std::int64_t> ids_;
};

// Each follow moves the follower's following_count and the other's
// followers_count; the reverse follow moves the same two rows the other way
// round. Both at once, many times: none may fail, and the counters end equal
// to the rows.
TEST_F(FollowServiceTest, MutualFollowsAtTheSameMomentNeverFail) {
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> ready{0};
    std::vector<std::thread> both;
    for (int side = 0; side < 2; ++side) {
      both.emplace_back([&, side] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        auto toggled = service_.Toggle(ids_[side], ids_[1 - side]);
        EXPECT_TRUE(toggled) << "round " << round << ": " << toggled.error().message();
        if (toggled) {
          EXPECT_EQ(*toggled, round % 2 == 0) << "round " << round;
        }
      });
    }
    for (auto& t : both) t.join();
    if (HasFailure()) break;
  }
  for (std::int64_t id : ids_) {
    EXPECT_EQ(Number("SELECT followers_count FROM users WHERE id = $1", id),
              Number("SELECT count(*) FROM user_follows WHERE followee_id = $1", id));
    EXPECT_EQ(Number("SELECT following_count FROM users WHERE id = $1", id),
              Number("SELECT count(*) FROM user_follows WHERE follower_id = $1", id));
  }
}

}  // namespace
}  // namespace lv::follows
