// The in-memory store: its user index, expiry on read and by sweep, bulk
// deletes, and concurrent use.
#include "session/memory_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "session/session_fixtures.h"

namespace lv::session {
namespace {

using namespace std::chrono;
using fixtures::LogCapture;

// Each test drives a fresh store on a manual clock, so sessions age only when a test advances it.
// Sessions go in through Put, and outcomes are read back as listed ids, as ActiveCount, which also
// counts expired sessions still held, and as captured log lines. HadIndex infers from the log
// whether a user's index list still existed, but deletes that user's sessions to find out, so it
// has to be the last check on that user.
class MemoryStoreTest : public ::testing::Test {
 protected:
  Session Put(std::uint64_t uid, bool remember_me = false) {
    Session s = fixtures::MakeSession(uid, clock_.Now(), remember_me);
    EXPECT_TRUE(store_.Set(s).has_value());
    return s;
  }
  std::vector<std::string> Ids(std::uint64_t uid) {
    std::vector<std::string> ids;
    auto sessions = store_.ListByUID(uid);
    EXPECT_TRUE(sessions.has_value());
    for (const auto& s : sessions.value()) ids.push_back(s.ID);
    return ids;
  }
  // Deletes the user's sessions; true when the user still had an index
  // list (DeleteByUID logs only then).
  bool HadIndex(std::uint64_t uid) {
    log_.Clear();
    EXPECT_TRUE(store_.DeleteByUID(uid).has_value());
    // The trailing space ends the number, so uid 1 cannot match a line about uid 10.
    return log_.Has("[MemoryStore] DeleteByUID uid=" + std::to_string(uid) + " ");
  }

  LogCapture log_;
  ManualClock clock_;
  MemoryStore store_{fixtures::DefaultTimeouts(), clock_};
  const nanoseconds idle_ = minutes(fixtures::kIdleMinutes);
};

TEST_F(MemoryStoreTest, SetReindexesOnUserChangeWithoutDuplicates) {
  Session s = Put(1);
  Session other = Put(1);
  ASSERT_TRUE(store_.Set(s).has_value());  // same user again
  EXPECT_EQ(Ids(1), (std::vector<std::string>{s.ID, other.ID}));

  // The same ID under another user: Set has to take it out of user 1's list, or a bulk delete for
  // user 1 would reach a session that is no longer theirs.
  s.UserID = 2;
  ASSERT_TRUE(store_.Set(s).has_value());
  EXPECT_EQ(Ids(1), std::vector<std::string>{other.ID});
  EXPECT_EQ(Ids(2), std::vector<std::string>{s.ID});

  ASSERT_TRUE(store_.Delete(other.ID).has_value());
  EXPECT_FALSE(HadIndex(1));  // emptied lists are dropped
  EXPECT_TRUE(HadIndex(2));
}

TEST_F(MemoryStoreTest, UpdateWritesOnlyASessionThatStillExists) {
  Session s = Put(1);
  s.Remark = "平板";
  EXPECT_EQ(store_.Update(s).value(), true);
  EXPECT_EQ(store_.Get(s.ID).value()->Remark, "平板");
  ASSERT_TRUE(store_.Delete(s.ID).has_value());
  // false is a successful result here, not an error, and the write must not bring back the session
  // or its index entry.
  EXPECT_EQ(store_.Update(s).value(), false);
  EXPECT_FALSE(store_.Get(s.ID).value().has_value());
  EXPECT_FALSE(HadIndex(1));
}

TEST_F(MemoryStoreTest, SessionsGoInAndOutAsCopies) {
  Session s = Put(1);
  auto got = store_.Get(s.ID).value();
  ASSERT_TRUE(got.has_value());
  got->Role = "owner";
  EXPECT_EQ(store_.Get(s.ID).value()->Role, "user");
  s.Role = "admin";
  EXPECT_EQ(store_.Get(s.ID).value()->Role, "user");
}

TEST_F(MemoryStoreTest, ExpiredReadRemovesTheSessionFromBothMaps) {
  Session s = Put(1);
  clock_.Advance(idle_ + seconds(1));
  EXPECT_EQ(store_.Metrics().ActiveCount, 1);  // held until read or swept
  EXPECT_FALSE(store_.Get(s.ID).value().has_value());
  EXPECT_EQ(store_.Metrics().ActiveCount, 0);
  EXPECT_FALSE(HadIndex(1));
}

TEST_F(MemoryStoreTest, ListAndSnapshotNeverReturnExpiredSessions) {
  Put(1, false);
  Session remembered = Put(1, true);
  Put(2, false);
  clock_.Advance(idle_ + seconds(1));
  Session fresh = Put(2, false);

  // Two of the four sessions are past the 30-minute idle limit: the first of each user. The
  // remembered one has seven days and the fresh one starts at the advanced time, which leaves two.
  EXPECT_EQ(store_.Snapshot().size(), 2u);
  EXPECT_EQ(Ids(1), std::vector<std::string>{remembered.ID});
  EXPECT_EQ(Ids(2), std::vector<std::string>{fresh.ID});
  EXPECT_EQ(store_.Metrics().ActiveCount, 2);  // the listings removed the expired ones
  EXPECT_TRUE(Ids(3).empty());
}

TEST_F(MemoryStoreTest, DeleteByUIDExcludeTable) {
  struct Case {
    const char* name;
    int own_sessions;
    bool keep_own;  // keep one of the user's own ids, else another user's id
    const char* log_tail;
    std::size_t left;
  };
  const Case cases[] = {
      {"keeps the current session", 3, true, "removed=2 kept=1", 1},
      {"keep id owned by someone else removes all", 2, false, "removed=2 kept=0", 0},
      {"only the kept session", 1, true, "removed=0 kept=1", 1},
  };
  for (const auto& c : cases) {
    std::vector<Session> own;
    for (int i = 0; i < c.own_sessions; ++i) own.push_back(Put(1));
    Session foreign = Put(2);
    // In the second case the id to keep belongs to user 2, so nothing of user 1 matches: both
    // sessions go, kept is 0 and user 2's session stays.
    std::string keep = c.keep_own ? own.back().ID : foreign.ID;
    log_.Clear();

    ASSERT_TRUE(store_.DeleteByUIDExclude(1, keep).has_value()) << c.name;
    EXPECT_TRUE(log_.Has(std::string("[MemoryStore] DeleteByUIDExclude uid=1 ") + c.log_tail))
        << c.name << "\n"
        << log_.Dump();
    EXPECT_EQ(Ids(1).size(), c.left) << c.name;
    EXPECT_EQ(Ids(2), std::vector<std::string>{foreign.ID}) << c.name;
    // HadIndex also empties user 1, and the delete below empties user 2, so the next case counts
    // only its own sessions.
    EXPECT_EQ(HadIndex(1), c.left > 0) << c.name;
    ASSERT_TRUE(store_.DeleteByUID(2).has_value());
  }
  log_.Clear();
  // A user without sessions logs nothing, unlike the third case above, where a list exists and
  // removed=0 is still logged.
  ASSERT_TRUE(store_.DeleteByUIDExclude(9, "x").has_value());
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
}

TEST_F(MemoryStoreTest, DeleteByUIDLogsTheCountAndMissingDeletesSucceed) {
  Put(1);
  Put(1);
  Session other = Put(2);
  ASSERT_TRUE(store_.DeleteByUID(1).has_value());
  EXPECT_TRUE(log_.Has("[MemoryStore] DeleteByUID uid=1 count=2")) << log_.Dump();
  EXPECT_TRUE(Ids(1).empty());
  EXPECT_EQ(Ids(2), std::vector<std::string>{other.ID});
  EXPECT_TRUE(store_.Delete(std::string(64, '0')).has_value());
  EXPECT_EQ(store_.Metrics().ActiveCount, 1);
}

TEST_F(MemoryStoreTest, CleanupRemovesOnlyExpiredSessionsAndLogsOnlyWhenItDid) {
  Put(1, false);
  Put(1, true);
  Put(2, false);
  EXPECT_EQ(store_.Cleanup(), 0);
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();

  clock_.Advance(idle_ + seconds(1));
  // The two plain sessions go and user 1's remembered one stays, so only user 2's list becomes
  // empty and is dropped.
  EXPECT_EQ(store_.Cleanup(), 2);
  EXPECT_TRUE(log_.Has("[MemoryStore] Cleanup removed=2 remaining=1")) << log_.Dump();
  EXPECT_EQ(store_.Metrics().ActiveCount, 1);
  EXPECT_FALSE(HadIndex(2));
}

TEST_F(MemoryStoreTest, MetricsDescribeAHealthyMemoryStore) {
  Put(1);
  StoreMetrics m = store_.Metrics();
  EXPECT_EQ(m.Type, "memory");
  EXPECT_TRUE(m.Healthy);
  EXPECT_FALSE(m.Degraded);
  EXPECT_EQ(m.DegradedNote, "");
  EXPECT_EQ(m.ActiveCount, 1);
}

TEST_F(MemoryStoreTest, BackgroundSweepRemovesExpiredSessions) {
  Put(1);
  clock_.Advance(idle_ + seconds(1));
  store_.StartCleanup(milliseconds(10));
  auto deadline = steady_clock::now() + seconds(10);
  // Metrics does not remove expired sessions, so a count of zero can only come from the sweep. The
  // deadline runs on real time and keeps a sweep that never works from hanging the test.
  while (store_.Metrics().ActiveCount != 0 && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(store_.Metrics().ActiveCount, 0);
}

TEST_F(MemoryStoreTest, ConcurrentUseKeepsMapsAndIndexConsistent) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own uid, so its final list can be checked exactly, while Snapshot and
    // Cleanup span all users.
    threads.emplace_back([this, t] {
      const std::uint64_t uid = 100 + t;
      std::vector<Session> mine;
      for (int i = 0; i < kPerThread; ++i) {
        Session s = fixtures::MakeSession(uid, clock_.Now());
        ASSERT_TRUE(store_.Set(s).has_value());
        ASSERT_TRUE(store_.Get(s.ID).value().has_value());
        mine.push_back(s);
        // Each odd i deletes the session made just before it, so i=1 removes number 0. Of 300
        // sessions 150 stay per thread, 600 in all; Cleanup adds no removals because the clock
        // stands still.
        if (i % 2 == 1) {
          ASSERT_TRUE(store_.Delete(mine[i - 1].ID).has_value());
        }
        if (i % 50 == 0) {
          (void)store_.ListByUID(uid);
          (void)store_.Snapshot();
          store_.Cleanup();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(store_.Metrics().ActiveCount, kThreads * kPerThread / 2);
  EXPECT_EQ(store_.Snapshot().size(), static_cast<std::size_t>(kThreads * kPerThread / 2));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(Ids(100 + t).size(), static_cast<std::size_t>(kPerThread / 2)) << t;
  }
}

}  // namespace
}  // namespace lv::session
