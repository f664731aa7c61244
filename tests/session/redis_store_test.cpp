// The Redis store against the test Redis (LV_TEST_REDIS). Tests run in
// parallel processes on one instance, so each works in database 5 with
// its own random user ids and removes exactly the keys it made.
#include "session/redis_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "session/redis_server.h"
#include "session/session_fixtures.h"

namespace lv::session {
namespace {

using namespace std::chrono;
using fixtures::LogCapture;

// Fixture tests run the store against a live Redis, and many then inspect its keys and sets with
// raw commands, so the store's own reads are not the only evidence. SetUp skips when LV_TEST_REDIS
// gives no address and otherwise draws a random user id; the ids of created sessions collect in
// ids_, from which TearDown deletes their keys. The last test needs no server: it points a client
// at an unused port and checks the error messages.
constexpr int kDb = 5;

class RedisStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto options = fixtures::EnvRedisOptions(kDb);
    if (!options) GTEST_SKIP() << "LV_TEST_REDIS is not set";
    client_ = std::make_unique<RedisClient>(*options);
    store_ = std::make_unique<RedisStore>(*client_, fixtures::DefaultTimeouts());
    std::random_device rd;
    // Shifting by 8 bits spaces the possible ids 256 apart, so uid_ and uid_ + 1 meet another
    // test's ids only if both draw the same number: a draw of 3 gives 1000000768 and 4 gives
    // 1000001024. The cast comes first because the shifted value needs more than 32 bits.
    uid_ = 1'000'000'000ull + (static_cast<std::uint64_t>(rd()) << 8);
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped, and then there is no client.
    if (!client_) return;
    for (const auto& id : ids_) (void)client_->Do({"DEL", SessionKey(id)});
    // User sets have no expiry, so unlike session keys they would stay in the shared instance for
    // good.
    for (auto uid : {uid_, uid_ + 1}) (void)client_->Do({"DEL", UserSessionsKey(uid)});
  }

  Session Put(std::uint64_t uid, bool remember_me = false) {
    Session s = fixtures::MakeSession(uid, SystemClock::Instance().Now(), remember_me);
    // Recorded before Set, so the key is removed even if Set fails after writing it.
    ids_.push_back(s.ID);
    auto ok = store_->Set(s);
    EXPECT_TRUE(ok.has_value()) << ok.error().message();
    return s;
  }
  RedisReply Raw(const RedisCommand& cmd) {
    auto r = client_->Do(cmd);
    EXPECT_TRUE(r.has_value()) << cmd[0] << ": " << r.error().message();
    return r.value_or(RedisReply{});
  }
  std::set<std::string> Members(std::uint64_t uid) {
    std::set<std::string> out;
    for (const auto& e : Raw({"SMEMBERS", UserSessionsKey(uid)}).elements) out.insert(e.str);
    return out;
  }
  bool Exists(const std::string& id) { return Raw({"EXISTS", SessionKey(id)}).integer == 1; }

  LogCapture log_;
  std::unique_ptr<RedisClient> client_;
  std::unique_ptr<RedisStore> store_;
  std::uint64_t uid_ = 0;
  std::vector<std::string> ids_;
};

TEST_F(RedisStoreTest, MissingSessionsAreNoError) {
  const std::string missing = NewID().value();
  auto got = store_->Get(missing);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_FALSE(got->has_value());
  EXPECT_TRUE(store_->Delete(missing).has_value());
  EXPECT_TRUE(store_->ListByUID(uid_).value().empty());
  EXPECT_TRUE(store_->DeleteByUID(uid_).has_value());
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
}

TEST_F(RedisStoreTest, SetStoresJsonUnderTheSessionKeyAndIndexesTheUser) {
  Session s = Put(uid_);
  s.Remark = "手机";
  ASSERT_TRUE(store_->Set(s).has_value());

  auto got = store_->Get(s.ID);
  ASSERT_TRUE(got.has_value() && got->has_value());
  fixtures::ExpectSameSession(**got, s);

  // The key names are spelled out here instead of built with SessionKey, so a change of the key
  // format fails this test; with the helper both sides would change together.
  RedisReply raw = Raw({"GET", "tessel:session:" + s.ID});
  ASSERT_EQ(raw.type, RedisReply::Type::kString);
  auto decoded = DecodeSession(raw.str);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->ID, s.ID);
  EXPECT_EQ(Members(uid_), std::set<std::string>{s.ID});
  EXPECT_EQ(Raw({"SISMEMBER", "tessel:user_sessions:" + std::to_string(uid_), s.ID}).integer, 1);
}

TEST_F(RedisStoreTest, UpdateWritesOnlyASessionThatStillExists) {
  Session s = Put(uid_);
  s.Remark = "平板";
  EXPECT_EQ(store_->Update(s).value(), true);
  EXPECT_EQ(store_->Get(s.ID).value()->Remark, "平板");
  ASSERT_TRUE(store_->Delete(s.ID).has_value());
  EXPECT_EQ(store_->Update(s).value(), false);
  EXPECT_FALSE(store_->Get(s.ID).value().has_value());
}

TEST_F(RedisStoreTest, KeyLivesForTheSessionsTimeoutAndTheSetForever) {
  struct Case {
    bool remember_me;
    long long timeout_seconds;
  };
  for (const Case c : {Case{false, 30 * 60}, Case{true, 7 * 24 * 3600}}) {
    Session s = Put(uid_, c.remember_me);
    long long ttl = Raw({"TTL", SessionKey(s.ID)}).integer;
    // The plain session gives 1800 seconds and the remembered one 604800. The five seconds of
    // slack allow for time passing between Set and TTL.
    EXPECT_LE(ttl, c.timeout_seconds);
    EXPECT_GE(ttl, c.timeout_seconds - 5) << "remember_me=" << c.remember_me;
  }
  // -1 is Redis's reply for a key that exists without an expiry; a missing key would give -2.
  EXPECT_EQ(Raw({"TTL", UserSessionsKey(uid_)}).integer, -1);
}

TEST_F(RedisStoreTest, DeleteRemovesTheKeyAndTheIndexEntry) {
  Session gone = Put(uid_);
  Session stays = Put(uid_);
  ASSERT_TRUE(store_->Delete(gone.ID).has_value());
  EXPECT_FALSE(Exists(gone.ID));
  EXPECT_TRUE(Exists(stays.ID));
  EXPECT_EQ(Members(uid_), std::set<std::string>{stays.ID});
}

TEST_F(RedisStoreTest, ExpiredSessionLingersInTheSetUntilABulkDelete) {
  Session expired = Put(uid_);
  Session live = Put(uid_);
  Raw({"DEL", SessionKey(expired.ID)});  // what key expiry does

  EXPECT_EQ(Members(uid_), (std::set<std::string>{expired.ID, live.ID}));
  auto listed = store_->ListByUID(uid_);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().ID, live.ID);
  EXPECT_EQ(Members(uid_).size(), 2u);  // listing does not prune

  ASSERT_TRUE(store_->DeleteByUID(uid_).has_value());
  // The count is of index entries, including the one whose key is already gone; only one live
  // session was deleted.
  EXPECT_TRUE(log_.Has("[RedisStore] DeleteByUID uid=" + std::to_string(uid_) + " count=2"))
      << log_.Dump();
  EXPECT_FALSE(Exists(live.ID));
  EXPECT_EQ(Raw({"EXISTS", UserSessionsKey(uid_)}).integer, 0);
}

TEST_F(RedisStoreTest, DeleteByUIDExcludeKeepsTheCurrentSession) {
  Session keep = Put(uid_);
  Session other_user = Put(uid_ + 1);
  ASSERT_TRUE(store_->DeleteByUIDExclude(uid_, keep.ID).has_value());
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();  // nothing to remove
  EXPECT_TRUE(Exists(keep.ID));

  Session a = Put(uid_);
  Session b = Put(uid_);
  ASSERT_TRUE(store_->DeleteByUIDExclude(uid_, keep.ID).has_value());
  EXPECT_TRUE(
      log_.Has("[RedisStore] DeleteByUIDExclude uid=" + std::to_string(uid_) + " removed=2 kept=1"))
      << log_.Dump();
  EXPECT_FALSE(Exists(a.ID));
  EXPECT_FALSE(Exists(b.ID));
  EXPECT_TRUE(Exists(keep.ID));
  EXPECT_EQ(Members(uid_), std::set<std::string>{keep.ID});
  EXPECT_TRUE(Exists(other_user.ID));
}

TEST_F(RedisStoreTest, UndecodableValuesAreErrorsOnReadAndSkippedInLists) {
  Session good = Put(uid_);
  const std::string bad = NewID().value();
  ids_.push_back(bad);
  Raw({"SET", SessionKey(bad), "{not json"});
  Raw({"SADD", UserSessionsKey(uid_), bad});

  auto got = store_->Get(bad);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("redis 反序列化 session: "))
      << got.error().message();
  // One unreadable value must not cost the user the whole list, so listing succeeds with the good
  // session only, while Get on the bad id fails.
  auto listed = store_->ListByUID(uid_);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().ID, good.ID);

  // The owner is unknown, so only the key goes.
  ASSERT_TRUE(store_->Delete(bad).has_value());
  EXPECT_FALSE(Exists(bad));
  EXPECT_EQ(Members(uid_).count(bad), 1u);
}

TEST_F(RedisStoreTest, MetricsAndCleanup) {
  StoreMetrics m = store_->Metrics();
  EXPECT_EQ(m.Type, "redis");
  EXPECT_TRUE(m.Healthy);
  EXPECT_FALSE(m.Degraded);
  EXPECT_EQ(m.DegradedNote, "");
  // -1 is not a number of sessions, so code that sums or shows counts has to treat it apart.
  EXPECT_EQ(m.ActiveCount, -1);
  EXPECT_EQ(store_->Cleanup(), 0);
}

TEST(RedisStoreDownTest, EveryOperationNamesItsFailure) {
  // FreePort closes its socket before returning, so nothing listens there and connecting fails;
  // the 500 ms limits bound the wait if it does not fail at once.
  RedisClient client(fixtures::LocalRedisOptions(fixtures::FreePort()));
  RedisStore store(client, fixtures::DefaultTimeouts());
  const Session s = fixtures::MakeSession(1, SystemClock::Instance().Now());
  struct Case {
    const char* prefix;
    std::function<Result<void>()> op;
  };
  // The operations return different Result types; this keeps the error and discards the value so
  // that all fit one std::function signature.
  auto drop = [](auto r) -> Result<void> {
    if (!r) return Fail(r.error());
    return {};
  };
  // Each prefix names the command that failed. Delete, for instance, fails on a GET, because it
  // first reads the session to learn the owner whose set holds the id.
  const Case cases[] = {
      {"redis GET session: ", [&] { return drop(store.Get(s.ID)); }},
      {"redis SET session: ", [&] { return store.Set(s); }},
      {"redis GET session for delete: ", [&] { return store.Delete(s.ID); }},
      {"redis SMEMBERS user_sessions: ", [&] { return store.DeleteByUID(1); }},
      {"redis SMEMBERS user_sessions: ", [&] { return store.DeleteByUIDExclude(1, s.ID); }},
      {"redis SMEMBERS user_sessions: ", [&] { return drop(store.ListByUID(1)); }},
  };
  for (const auto& c : cases) {
    auto r = c.op();
    ASSERT_FALSE(r.has_value()) << c.prefix;
    EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
  }
}

}  // namespace
}  // namespace lv::session
