// Redis with in-memory fallback, against a private redis-server that each
// test stops and restarts. Probe periods are shortened through
// FallbackOptions; where a test needs exact control it disables the loops
// and calls the probes itself.
#include "session/fallback_store.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "session/manager.h"
#include "session/redis_server.h"
#include "session/session_fixtures.h"

namespace lv::session {
namespace {

using namespace std::chrono;
using fixtures::LogCapture;

// This line is logged when a failing write makes the store leave Redis. Writes made once it is in
// memory mode no longer try Redis, so tests expect a count of exactly one however long the outage
// lasts.
constexpr char kSetFallback[] = "[FallbackStore] Redis Set 失败，降级到内存";
// Expected in the metrics after a recovery, when healthy and degraded are both true: the store
// works on Redis again but still reports that it once fell back. During the outage itself the note
// is empty.
constexpr char kRecoveredNote[] = "Redis 已恢复，但存在历史降级记录（重启后清除）";

// Loops that never tick within a test: the test drives the probes.
FallbackOptions ManualProbes() { return {hours(1), hours(1), milliseconds(300)}; }
// Requests find the outage; the recovery probe runs every 100 ms.
FallbackOptions FastRecovery() { return {hours(1), milliseconds(100), milliseconds(300)}; }
// Both probes every 100 ms.
FallbackOptions FastProbes() { return {milliseconds(100), milliseconds(100), milliseconds(300)}; }

// Polls `done` until it holds or a generous deadline passes.
bool Eventually(const std::function<bool()>& done) {
  // Uses the steady clock so a wall clock adjustment cannot shorten or stretch the wait. Ten
  // seconds is about a hundred periods of the 100 ms probes.
  auto deadline = steady_clock::now() + seconds(10);
  while (!done()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// Uses EXPECT for each field, so one call reports every mismatch together. Tests pass a count of
// -1 when Redis is serving, and the number of sessions held in memory during an outage.
void ExpectMetrics(const StoreMetrics& m, const char* type, bool healthy, bool degraded,
                   const std::string& note, std::int64_t count) {
  EXPECT_EQ(m.Type, type);
  EXPECT_EQ(m.Healthy, healthy);
  EXPECT_EQ(m.Degraded, degraded);
  EXPECT_EQ(m.DegradedNote, note);
  EXPECT_EQ(m.ActiveCount, count);
}

// Each test gets its own instance, hence its own server, memory store and log. SetUp leaves store_
// empty because the probe periods differ per test: call Open before anything that uses store_.
class FallbackStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so bodies can rely
    // on a running server and on non-null clients.
    if (!fixtures::RedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<RedisClient>(server_.Options());
    direct_ = std::make_unique<RedisClient>(server_.Options());
    redis_ = std::make_unique<RedisStore>(*client_, fixtures::DefaultTimeouts());
    users_.Put(fixtures::MakeUser(5, "alice"));
    users_.Put(fixtures::MakeUser(6, "bob"));
  }

  // Calling this again replaces the store but keeps memory_, the client and Redis as they are. The
  // new store is built before the old one is destroyed, so for a moment both share them.
  void Open(FallbackOptions options) {
    store_ = std::make_unique<FallbackStore>(*redis_, memory_, *client_, options);
  }
  // The write must succeed in either mode: if Redis refuses it, the store has to put the session
  // in memory and still report success.
  Session Put(std::uint64_t uid, std::string ip = "203.0.113.7", std::string ua = "UA-A") {
    Session s = fixtures::MakeSession(uid, SystemClock::Instance().Now(), false, ip, ua);
    EXPECT_TRUE(store_->Set(s).has_value());
    return s;
  }
  // The session's JSON straight from Redis, or nullopt.
  std::optional<std::string> InRedis(const std::string& id) {
    // A failed command also gives nullopt, so a missing session proves something only while the
    // server is up. Tests check that the store is healthy before relying on absence.
    auto r = direct_->Do({"GET", SessionKey(id)});
    if (!r || r->IsNil()) return std::nullopt;
    return r->str;
  }
  // Needs a running server, since the result is used unchecked. Redis answers in seconds, with -2
  // for a missing key and -1 for a key without expiry, so both fail a "greater than" check.
  long long Ttl(const std::string& id) { return direct_->Do({"TTL", SessionKey(id)})->integer; }
  bool InMemory(const std::string& id) { return memory_.Get(id)->has_value(); }

  // Destroyed in reverse: the store (and its probes) first, the log last.
  LogCapture log_;
  fixtures::RedisServer server_;
  fixtures::FakeUsers users_;
  fixtures::FixedLifetimes lifetimes_{fixtures::kIdleMinutes, fixtures::kRememberMinutes};
  std::unique_ptr<RedisClient> client_;
  std::unique_ptr<RedisClient> direct_;  // the test's own view of Redis
  MemoryStore memory_{fixtures::DefaultTimeouts(), SystemClock::Instance()};
  std::unique_ptr<RedisStore> redis_;
  std::unique_ptr<FallbackStore> store_;
};

TEST_F(FallbackStoreTest, WhileHealthySessionsLiveInRedisOnly) {
  Open(ManualProbes());
  EXPECT_TRUE(
      log_.Has("[FallbackStore] 已启动 Redis 健康检测（健康检测 30s，降级恢复 5s，含自动迁移）"));
  Session s = Put(5);
  EXPECT_TRUE(InRedis(s.ID).has_value());
  // An empty memory store shows that the write was not mirrored there.
  EXPECT_EQ(memory_.Metrics().ActiveCount, 0);
  auto got = store_->Get(s.ID);
  // The outer has_value says the lookup worked, the inner one that a session was found. A missing
  // session is a successful, empty answer.
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ((*got)->ID, s.ID);

  // A nil reply from Redis is the answer; memory is not consulted.
  Session only_in_memory = fixtures::MakeSession(5, SystemClock::Instance().Now());
  ASSERT_TRUE(memory_.Set(only_in_memory).has_value());
  EXPECT_FALSE(store_->Get(only_in_memory.ID)->has_value());
  EXPECT_EQ(store_->Cleanup(), 0);
  ExpectMetrics(store_->Metrics(), "redis", true, false, "", -1);
}

TEST_F(FallbackStoreTest, OutageIsServedFromMemoryAndRecoveryMovesSessionsBack) {
  Open(FastRecovery());
  Manager manager(*store_, users_, lifetimes_);
  const model::User alice = fixtures::MakeUser(5, "alice");
  std::string before = manager.Create(alice, false, "203.0.113.7", "UA-A").value();
  ASSERT_TRUE(InRedis(before).has_value());

  // Nothing tells the store about this. The health loop will not tick for an hour, so the next
  // request has to find the outage itself.
  server_.Stop();
  auto created = manager.Create(alice, true, "203.0.113.7", "UA-B");
  ASSERT_TRUE(created.has_value()) << created.error().message();
  const std::string during = *created;
  EXPECT_EQ(log_.Count(kSetFallback), 1) << log_.Dump();
  EXPECT_TRUE(InMemory(during));
  ExpectMetrics(store_->Metrics(), "memory", false, true, "", 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(manager.Validate(during).has_value());
  EXPECT_FALSE(manager.Validate(before).has_value());  // Redis-only: invisible meanwhile
  // Only the session created during the outage is listed; the earlier one lives in Redis alone.
  ASSERT_EQ(manager.ListByUID(5)->size(), 1u);

  ASSERT_TRUE(server_.Start());
  // The checks below run as soon as healthy() turns true, so they rely on the store switching back
  // last, after copying the sessions, emptying memory and logging.
  ASSERT_TRUE(Eventually([&] { return store_->healthy(); })) << log_.Dump();
  EXPECT_TRUE(log_.Has("[FallbackStore] Redis 已恢复，静默迁移 1 条会话（内存已释放）"))
      << log_.Dump();
  EXPECT_TRUE(InRedis(during).has_value());
  // Seven days are 604800 seconds, so the TTL must exceed 604790. The ten seconds allow for the
  // time the test has taken since the migration.
  EXPECT_GT(Ttl(during), 7 * 24 * 3600 - 10);  // a fresh remember-me expiry
  // The migrated session must also be in its user's set, not just stored under its own key.
  EXPECT_EQ(direct_->Do({"SISMEMBER", UserSessionsKey(5), during})->integer, 1);
  EXPECT_EQ(memory_.Metrics().ActiveCount, 0);
  ExpectMetrics(store_->Metrics(), "redis", true, true, kRecoveredNote, -1);

  auto s = manager.Validate(during);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->UserAgent, "UA-B");
  EXPECT_EQ(memory_.Metrics().ActiveCount, 0);  // the write-back went to Redis
  EXPECT_EQ(log_.Count(kSetFallback), 1) << log_.Dump();
  // An ID alone is enough to pass Validate, so no log line may contain one, whether from the
  // fallback, the migration or normal use.
  for (const auto& line : log_.Lines()) {
    EXPECT_EQ(line.find(during), std::string::npos) << line;
    EXPECT_EQ(line.find(before), std::string::npos) << line;
  }
}

TEST_F(FallbackStoreTest, HealthProbeNoticesAnOutageWithoutRequests) {
  Open(FastProbes());
  server_.Stop();
  // Polling Metrics sends no session request, so only the health loop can cause this change.
  ASSERT_TRUE(Eventually([&] { return store_->Metrics().Type == "memory"; })) << log_.Dump();
  EXPECT_TRUE(log_.Has("[FallbackStore] Redis 不可用，已降级为内存存储")) << log_.Dump();

  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(Eventually([&] { return store_->healthy(); })) << log_.Dump();
  // No session was written during the outage, so recovery logs this line instead of a migration
  // count. The history note is still set afterwards.
  EXPECT_TRUE(log_.Has("[FallbackStore] 无需迁移（降级期间无活跃会话）")) << log_.Dump();
  ExpectMetrics(store_->Metrics(), "redis", true, true, kRecoveredNote, -1);
}

TEST_F(FallbackStoreTest, EveryOperationFallsBackWithItsOwnLine) {
  struct Case {
    const char* line;  // a prefix: lines of reads carry the error after ": "
    // Receives the store as an argument because the loop opens a new one for each case. A failed
    // ASSERT inside returns from the lambda only, and the loop's own checks still run.
    std::function<void(FallbackStore&, const Session&)> run_and_check;
  };
  const Case cases[] = {
      {"[FallbackStore] Redis Get 失败，降级到内存: ",
       [](FallbackStore& st, const Session& m) {
         auto got = st.Get(m.ID);
         ASSERT_TRUE(got.has_value() && got->has_value());
       }},
      {"[FallbackStore] Redis ListByUID 失败，降级到内存: ",
       [](FallbackStore& st, const Session& m) {
         auto list = st.ListByUID(m.UserID);
         ASSERT_TRUE(list.has_value());
         EXPECT_EQ(list->size(), 1u);
       }},
      {kSetFallback,
       [this](FallbackStore& st, const Session& m) {
         Session other = fixtures::MakeSession(m.UserID, SystemClock::Instance().Now());
         ASSERT_TRUE(st.Set(other).has_value());
         EXPECT_TRUE(InMemory(other.ID));
       }},
      {"[FallbackStore] Redis Delete 失败，降级到内存",
       [this](FallbackStore& st, const Session& m) {
         ASSERT_TRUE(st.Delete(m.ID).has_value());
         EXPECT_FALSE(InMemory(m.ID));
       }},
      {"[FallbackStore] Redis DeleteByUID 失败，降级到内存",
       [this](FallbackStore& st, const Session& m) {
         ASSERT_TRUE(st.DeleteByUID(m.UserID).has_value());
         EXPECT_FALSE(InMemory(m.ID));
       }},
      {"[FallbackStore] Redis DeleteByUIDExclude 失败，降级到内存",
       [this](FallbackStore& st, const Session& m) {
         ASSERT_TRUE(st.DeleteByUIDExclude(m.UserID, m.ID).has_value());
         // Here m is the session to keep, so it must survive, unlike in the two cases before.
         EXPECT_TRUE(InMemory(m.ID));
       }},
  };
  server_.Stop();
  for (const auto& c : cases) {
    Session m = fixtures::MakeSession(5, SystemClock::Instance().Now());
    // Removes what the previous case left, so that ListByUID finds exactly one session.
    ASSERT_TRUE(memory_.DeleteByUID(5).has_value());
    ASSERT_TRUE(memory_.Set(m).has_value());
    Open(ManualProbes());  // healthy again, Redis still down
    // Drops the start-up line and the lines of earlier cases, so the count covers this operation
    // alone.
    log_.Clear();

    c.run_and_check(*store_, m);
    EXPECT_EQ(log_.Count(c.line), 1) << c.line << "\n" << log_.Dump();
    EXPECT_FALSE(store_->healthy()) << c.line;
    // The count is read from memory_ because the cases end differently: one session after Get,
    // none after Delete.
    ExpectMetrics(store_->Metrics(), "memory", false, true, "", memory_.Metrics().ActiveCount);
  }
}

TEST_F(FallbackStoreTest, MigrationReplacesSameDeviceSessionsOnly) {
  Open(ManualProbes());
  server_.Stop();
  Session fresh = Put(5, "203.0.113.7", "UA-A");
  // Same address and browser as alice's session but another user, so neither may replace the
  // other.
  Session bobs = Put(6, "203.0.113.7", "UA-A");
  ASSERT_FALSE(store_->healthy());
  ASSERT_TRUE(server_.Start());

  // Sessions from before the outage (written straight to Redis: the
  // restarted test server kept nothing).
  auto old = [&](std::uint64_t uid, const char* ip, const char* ua) {
    // Goes around store_, which is in memory mode and would keep the session there.
    Session s = fixtures::MakeSession(uid, SystemClock::Instance().Now(), false, ip, ua);
    EXPECT_TRUE(redis_->Set(s).has_value());
    return s;
  };
  // Matches fresh in user, address and browser, so it alone is replaced. Each session below
  // differs from the migrated one of its user in exactly one of address and browser.
  Session same_device = old(5, "203.0.113.7", "UA-A");
  Session other_browser = old(5, "203.0.113.7", "UA-B");
  Session other_address = old(5, "198.51.100.9", "UA-A");
  Session bobs_other_browser = old(6, "203.0.113.7", "UA-B");

  // Runs the probe, the migration and the switch on the test's own thread, so the results can be
  // checked at once without polling.
  store_->RecoveryTick();
  ASSERT_TRUE(store_->healthy()) << log_.Dump();
  EXPECT_TRUE(log_.Has("[FallbackStore] Redis 已恢复，静默迁移 2 条会话（内存已释放）"))
      << log_.Dump();
  EXPECT_FALSE(InRedis(same_device.ID).has_value());
  for (const Session* s : {&fresh, &bobs, &other_browser, &other_address, &bobs_other_browser}) {
    EXPECT_TRUE(InRedis(s->ID).has_value()) << s->UserID << " " << s->IP << " " << s->UserAgent;
  }
  auto listed = store_->ListByUID(5);
  ASSERT_TRUE(listed.has_value());
  // User 5 keeps fresh, other_browser and other_address; same_device is gone.
  EXPECT_EQ(listed->size(), 3u);
  EXPECT_EQ(memory_.Metrics().ActiveCount, 0);
}

// Sessions ended during the outage (a logout, "sign out other devices", an
// administrator's reset) must not come back when Redis does.
TEST_F(FallbackStoreTest, DeletionsDuringTheOutageAreCarriedOutOnRecovery) {
  Open(ManualProbes());
  server_.Stop();
  Session current = Put(5, "203.0.113.7", "UA-A");
  ASSERT_FALSE(store_->healthy());

  // What Redis still holds from before the outage (written straight to it:
  // the restarted test server kept nothing).
  auto old = [](std::uint64_t uid, const char* ua) {
    // The address differs from that of current, so replacement of same-device sessions cannot
    // explain why these disappear. Only the recorded deletions can.
    return fixtures::MakeSession(uid, SystemClock::Instance().Now(), false, "198.51.100.9", ua);
  };
  Session logged_out = old(5, "UA-B");
  Session other_device = old(5, "UA-C");
  Session bobs = old(6, "UA-B");
  // Memory does not hold this ID, yet the call must succeed and be remembered for Redis.
  ASSERT_TRUE(store_->Delete(logged_out.ID).has_value());
  ASSERT_TRUE(store_->DeleteByUIDExclude(5, current.ID).has_value());
  ASSERT_TRUE(store_->DeleteByUID(6).has_value());

  ASSERT_TRUE(server_.Start());
  for (const Session* s : {&logged_out, &other_device, &bobs}) ASSERT_TRUE(redis_->Set(*s));

  store_->RecoveryTick();
  ASSERT_TRUE(store_->healthy()) << log_.Dump();
  for (const Session* s : {&logged_out, &other_device, &bobs}) {
    EXPECT_FALSE(InRedis(s->ID).has_value()) << s->UserID << " " << s->UserAgent;
  }
  // The session excluded from the deletion must be migrated, not removed along with the others.
  EXPECT_TRUE(InRedis(current.ID).has_value());
}

TEST_F(FallbackStoreTest, AFloodOfLogoutsWithMadeUpIdsCrowdsOutNoDeletionThatMatters) {
  Open(ManualProbes());
  server_.Stop();
  Session during = Put(5, "203.0.113.7", "UA-A");
  ASSERT_FALSE(store_->healthy());
  Session bobs = fixtures::MakeSession(6, SystemClock::Instance().Now(), false, "198.51.100.9",
                                       "UA-B");
  // Anyone's cookies, more than any list of deletions keeps; then a
  // member's sessions ended by staff, and a logout of a session made
  // during the outage.
  for (int i = 0; i < 100100; ++i) {
    // Pads the number to 64 hex digits, so every ID is distinct: 255 becomes 62 zeros followed by
    // ff.
    ASSERT_TRUE(store_->Delete(fmt::format("{:064x}", i)).has_value());
  }
  ASSERT_TRUE(store_->DeleteByUID(6).has_value());
  ASSERT_TRUE(store_->Delete(during.ID).has_value());
  EXPECT_TRUE(log_.Has("[FallbackStore] 降级期间未知会话的删除记录已达上限")) << log_.Dump();

  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(redis_->Set(bobs));
  ASSERT_TRUE(redis_->Set(during));  // as if copied back by an earlier recovery
  store_->RecoveryTick();
  ASSERT_TRUE(store_->healthy()) << log_.Dump();
  EXPECT_FALSE(InRedis(bobs.ID).has_value());
  EXPECT_FALSE(InRedis(during.ID).has_value());
  // Of 100100 unknown IDs 10000 were kept, which leaves 90100. The deletions for bob and for
  // during are not among the lost ones.
  EXPECT_TRUE(log_.Has("[FallbackStore] 降级期间共有 90100 条未知会话的删除未能保留")) << log_.Dump();
}

TEST_F(FallbackStoreTest, FailedMigrationKeepsMemoryModeUntilRedisTakesWritesAgain) {
  Open(ManualProbes());
  // PING still answers, writes are refused with OOM.
  ASSERT_TRUE(direct_->Do({"CONFIG", "SET", "maxmemory-policy", "noeviction"}).has_value());
  // A limit of one byte with eviction off makes Redis refuse writes while it still answers reads.
  ASSERT_TRUE(direct_->Do({"CONFIG", "SET", "maxmemory", "1"}).has_value());
  Session s = Put(5);
  // An error reply over a working connection counts as a failure too, just like an unreachable
  // server.
  EXPECT_EQ(log_.Count(kSetFallback), 1) << log_.Dump();

  store_->RecoveryTick();
  EXPECT_FALSE(store_->healthy());
  EXPECT_TRUE(log_.Has("[FallbackStore] 迁移到 Redis 失败: OOM")) << log_.Dump();
  EXPECT_TRUE(log_.Has("，保持内存模式")) << log_.Dump();
  // A direct second attempt fails the same way and must not lose the session, since memory may be
  // emptied only after a successful copy.
  EXPECT_EQ(store_->MigrateSessions(), FallbackStore::MigrationOutcome::kFailed);
  EXPECT_TRUE(InMemory(s.ID));
  ExpectMetrics(store_->Metrics(), "memory", false, true, "", 1);

  // Zero means no memory limit, so writes are accepted again.
  ASSERT_TRUE(direct_->Do({"CONFIG", "SET", "maxmemory", "0"}).has_value());
  store_->RecoveryTick();
  EXPECT_TRUE(store_->healthy()) << log_.Dump();
  EXPECT_TRUE(InRedis(s.ID).has_value());
  EXPECT_FALSE(InMemory(s.ID));
  EXPECT_EQ(store_->MigrateSessions(), FallbackStore::MigrationOutcome::kNothingToDo);
}

TEST_F(FallbackStoreTest, ProbeMeetingARunningMigrationLeavesTheSwitchToIt) {
  Open(ManualProbes());
  server_.Stop();
  Session s = Put(5);
  ASSERT_TRUE(server_.Start());
  // PING and reads answer, writes hang past the client's time limit: every
  // migration fails, slowly enough for the two probes to meet.
  ASSERT_TRUE(direct_->Do({"CLIENT", "PAUSE", "20000", "WRITE"}).has_value());

  // Atomic because the recovery thread sets it while the main thread reads it in the loop.
  std::atomic<bool> done{false};
  std::thread recovery([&] {
    store_->RecoveryTick();
    done = true;
  });
  while (!done) store_->HealthTick();
  recovery.join();
  // The health probe gets answers to its PING all along, but must not switch the store back by
  // itself. A healthy store reads Redis only, so the session still in memory would vanish for its
  // user.
  EXPECT_FALSE(store_->healthy()) << log_.Dump();
  EXPECT_TRUE(InMemory(s.ID));

  ASSERT_TRUE(direct_->Do({"CLIENT", "UNPAUSE"}).has_value());
  store_->RecoveryTick();
  EXPECT_TRUE(store_->healthy()) << log_.Dump();
  EXPECT_FALSE(InMemory(s.ID));
}

TEST_F(FallbackStoreTest, QuickRedisRestartIsNotAnOutage) {
  Open(ManualProbes());
  // Leave several pooled connections idle, then restart Redis under them.
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    // Each call blocks for 0.2 seconds on an empty list, so the three overlap and each needs its
    // own connection.
    threads.emplace_back([&] { (void)client_->Do({"BLPOP", "lv:test:never", "0.2"}); });
  }
  // Wait for all calls to finish, so that their connections are idle in the pool when the server
  // stops.
  for (auto& t : threads) t.join();
  server_.Stop();
  ASSERT_TRUE(server_.Start());

  // Removes the start-up line, so the check for an empty log below sees only what the write
  // causes.
  log_.Clear();
  Session s = Put(5);
  // The pooled connections died with the old server process. The write has to get through on a new
  // one without a fallback or even a log line.
  EXPECT_TRUE(store_->healthy()) << log_.Dump();
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
  EXPECT_TRUE(InRedis(s.ID).has_value());
}

}  // namespace
}  // namespace lv::session
