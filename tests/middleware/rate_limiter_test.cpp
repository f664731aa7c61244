// The attempt limiter on a manual clock: thresholds, blocks and their wait,
// windows, separate keys, the key cap, the sweep, concurrent callers, and
// the sensitive-operation guard behind a real router.
#include "middleware/rate_limiter.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "http/router.h"
#include "http/server.h"

namespace lv::middleware {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kTooFrequent[] = "请求过于频繁，请稍后重试";

using Allow = RateLimitResult (RateLimiter::*)(const std::string&);

struct PolicyCase {
  const char* name;
  Allow allow;
  int threshold;
  seconds block;
  std::string blocked_message;  // with the wait of a fresh block
};

const PolicyCase kPolicies[] = {
    {"account", &RateLimiter::AllowAccount, 3, seconds(60),
     "该账号登录尝试过于频繁，请 60 秒后重试"},
    {"ip", &RateLimiter::AllowIP, 10, seconds(60), kTooFrequent},
    {"sensitive", &RateLimiter::AllowSensitive, 5, seconds(300), kTooFrequent},
};

class RateLimiterTest : public ::testing::Test {
 protected:
  // Tries `key` n times; returns how many were allowed.
  int Attempts(Allow allow, const std::string& key, int n) {
    int allowed = 0;
    for (int i = 0; i < n; ++i) allowed += (limiter_.*allow)(key).blocked ? 0 : 1;
    return allowed;
  }
  bool Blocked(Allow allow, const std::string& key) { return (limiter_.*allow)(key).blocked; }

  ManualClock clock_;
  RateLimiter limiter_{clock_};
};

TEST_F(RateLimiterTest, AttemptAfterTheThresholdIsBlockedUntilTheBlockEnds) {
  for (const auto& p : kPolicies) {
    SCOPED_TRACE(p.name);
    const TimePoint start = clock_.Now();
    const std::string key = std::string("key-") + p.name;
    for (int i = 0; i < p.threshold; ++i) {
      const RateLimitResult allowed = (limiter_.*p.allow)(key);
      EXPECT_FALSE(allowed.blocked);
      EXPECT_EQ(allowed.retry_after, 0);
      EXPECT_EQ(allowed.message, "");
    }
    clock_.Advance(milliseconds(100));
    const RateLimitResult refused = (limiter_.*p.allow)(key);
    EXPECT_TRUE(refused.blocked);
    EXPECT_EQ(refused.retry_after, p.block.count());
    EXPECT_EQ(refused.message, p.blocked_message);

    clock_.Set(start + p.block - milliseconds(1));
    EXPECT_EQ((limiter_.*p.allow)(key).retry_after, 1);
    clock_.Set(start + p.block);
    EXPECT_FALSE(Blocked(p.allow, key));
  }
}

TEST_F(RateLimiterTest, RetryAfterIsTheTruncatedRemainderPlusOne) {
  Attempts(&RateLimiter::AllowAccount, "a@example.com", 3);
  const TimePoint start = clock_.Now();
  struct Case {
    milliseconds elapsed;
    int retry_after;
  } cases[] = {{milliseconds(800), 60}, {seconds(30), 31}, {milliseconds(59'700), 1}};
  for (const auto& tc : cases) {
    clock_.Set(start + tc.elapsed);
    const RateLimitResult r = limiter_.AllowAccount("a@example.com");
    EXPECT_EQ(r.retry_after, tc.retry_after) << tc.elapsed.count();
    EXPECT_EQ(r.message, fmt::format("该账号登录尝试过于频繁，请 {} 秒后重试", tc.retry_after));
  }
}

TEST_F(RateLimiterTest, RefusedAttemptsNeitherCountNorExtendTheBlock) {
  const TimePoint start = clock_.Now();
  Attempts(&RateLimiter::AllowSensitive, "198.51.100.1", 5);
  clock_.Advance(seconds(299));
  EXPECT_EQ(Attempts(&RateLimiter::AllowSensitive, "198.51.100.1", 50), 0);
  clock_.Set(start + seconds(300));
  // A new window: the refused attempts left no count behind.
  EXPECT_EQ(Attempts(&RateLimiter::AllowSensitive, "198.51.100.1", 6), 5);
}

TEST_F(RateLimiterTest, AnExpiredWindowStartsANewCount) {
  struct Case {
    milliseconds gap;
    int allowed_after_gap;
  } cases[] = {
      {seconds(60), 1},                    // still the same window: 2 + 1 reach 3
      {seconds(60) + milliseconds(1), 3},  // a new window
      {seconds(200), 3},
  };
  for (const auto& tc : cases) {
    const std::string key = "user" + std::to_string(tc.gap.count()) + "@example.com";
    ASSERT_EQ(Attempts(&RateLimiter::AllowAccount, key, 2), 2);
    clock_.Advance(tc.gap);
    EXPECT_EQ(Attempts(&RateLimiter::AllowAccount, key, 10), tc.allowed_after_gap)
        << tc.gap.count();
  }
}

TEST_F(RateLimiterTest, ClearForgetsTheNamedKeysOnly) {
  Attempts(&RateLimiter::AllowAccount, "a@example.com", 3);
  Attempts(&RateLimiter::AllowIP, "198.51.100.1", 10);
  Attempts(&RateLimiter::AllowIP, "reg:198.51.100.1", 10);
  Attempts(&RateLimiter::AllowSensitive, "198.51.100.1", 5);

  limiter_.Clear("a@example.com", "198.51.100.1");
  EXPECT_EQ(Attempts(&RateLimiter::AllowAccount, "a@example.com", 3), 3);
  EXPECT_EQ(Attempts(&RateLimiter::AllowIP, "198.51.100.1", 10), 10);
  EXPECT_TRUE(Blocked(&RateLimiter::AllowIP, "reg:198.51.100.1"));
  EXPECT_TRUE(Blocked(&RateLimiter::AllowSensitive, "198.51.100.1"));

  limiter_.ClearIP("reg:198.51.100.1");
  EXPECT_FALSE(Blocked(&RateLimiter::AllowIP, "reg:198.51.100.1"));
  limiter_.Clear("missing@example.com", "203.0.113.1");  // absent keys are fine
}

TEST_F(RateLimiterTest, PoliciesKeepSeparateCountsForTheSameText) {
  struct Case {
    const char* name;
    Allow exhausted;
    int threshold;
    Allow other;
  } cases[] = {
      {"sensitive then ip", &RateLimiter::AllowSensitive, 5, &RateLimiter::AllowIP},
      {"ip then sensitive", &RateLimiter::AllowIP, 10, &RateLimiter::AllowSensitive},
      {"account then ip", &RateLimiter::AllowAccount, 3, &RateLimiter::AllowIP},
  };
  for (const auto& tc : cases) {
    const std::string key = std::string("203.0.113.") + tc.name;
    Attempts(tc.exhausted, key, tc.threshold);
    ASSERT_TRUE(Blocked(tc.exhausted, key)) << tc.name;
    EXPECT_FALSE(Blocked(tc.other, key)) << tc.name;
  }
}

// Junk keys cannot switch the limits off: a full map forgets its oldest
// unblocked key, so a new key is still limited, and blocked keys stay.
TEST_F(RateLimiterTest, AFullMapStillLimitsNewKeys) {
  Attempts(&RateLimiter::AllowAccount, "victim@example.com", 3);  // blocked
  clock_.Advance(seconds(1));
  for (std::size_t i = 0; i < RateLimiter::kMaxKeys; ++i) {
    limiter_.AllowAccount("user" + std::to_string(i) + "@example.com");
  }
  EXPECT_EQ(limiter_.KeyCount(), RateLimiter::kMaxKeys);
  EXPECT_EQ(Attempts(&RateLimiter::AllowAccount, "new@example.com", 20), 3);
  EXPECT_EQ(limiter_.KeyCount(), RateLimiter::kMaxKeys);
  EXPECT_TRUE(Blocked(&RateLimiter::AllowAccount, "victim@example.com"));
  EXPECT_EQ(Attempts(&RateLimiter::AllowIP, "198.51.100.1", 11), 10);
}

TEST(AddressKeyTest, IPv6CountsPerSlash64) {
  struct Case {
    const char* ip;
    const char* key;
  };
  const Case cases[] = {{"198.51.100.7", "198.51.100.7"},
                        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
                        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
                        {"::1", "::/64"},
                        {"not an address", "not an address"}};
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.ip), c.key) << c.ip;
}

TEST_F(RateLimiterTest, CleanupDropsQuietKeysAndKeepsBlockedOnes) {
  limiter_.AllowIP("quiet");
  Attempts(&RateLimiter::AllowSensitive, "198.51.100.1", 5);  // blocked for 300 s
  clock_.Advance(seconds(30));
  limiter_.AllowAccount("recent@example.com");

  clock_.Advance(seconds(90));  // "quiet" is exactly 120 s old: kept
  limiter_.Cleanup();
  EXPECT_EQ(limiter_.KeyCount(), 3u);

  clock_.Advance(seconds(1));
  limiter_.Cleanup();
  EXPECT_EQ(limiter_.KeyCount(), 2u);
  EXPECT_TRUE(Blocked(&RateLimiter::AllowSensitive, "198.51.100.1"));

  clock_.Advance(seconds(180));  // the block is over
  limiter_.Cleanup();
  EXPECT_EQ(limiter_.KeyCount(), 0u);
}

// Runs `threads` threads, each calling `attempt(thread index)` `calls`
// times; returns how many attempts were allowed in all.
int Concurrently(int threads, int calls, const std::function<bool(int)>& attempt) {
  std::atomic<int> allowed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) allowed += attempt(t) ? 1 : 0;
    });
  }
  for (auto& w : workers) w.join();
  return allowed.load();
}

TEST_F(RateLimiterTest, ConcurrentCallersAreCountedExactly) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 400;
  // One shared key: exactly the threshold gets through.
  EXPECT_EQ(
      Concurrently(kThreads, kCalls, [&](int) { return !limiter_.AllowIP("shared").blocked; }), 10);
  // Many keys per thread (the map grows while others use it): each key
  // lets its first three of four attempts through.
  std::vector<int> next(kThreads, 0);
  EXPECT_EQ(Concurrently(kThreads, kCalls,
                         [&](int t) {
                           const int i = next[t]++;
                           const std::string key = fmt::format("{}-{}@example.com", t, i / 4);
                           return !limiter_.AllowAccount(key).blocked;
                         }),
            kThreads * kCalls / 4 * 3);
  EXPECT_EQ(limiter_.KeyCount(), 1u + kThreads * kCalls / 4);
}

TEST_F(RateLimiterTest, SensitiveGuardAnswers429WithError) {
  int handled = 0;
  http::Router router;
  router.POST("/api/user/password", {SensitiveRateLimit(limiter_), [&](http::Context& c) {
                                       ++handled;
                                       c.String(200, "ok");
                                     }});
  auto send = [&](std::string client_ip) {
    http::Request req;
    req.method = "POST";
    req.target = req.path = "/api/user/password";
    req.remote_addr = "10.0.0.2";  // the proxy
    req.client_ip = std::move(client_ip);
    http::Context ctx(std::move(req));
    http::HandleRequest(router, ctx);
    return ctx.response();
  };

  for (int i = 0; i < 5; ++i) EXPECT_EQ(send("198.51.100.7").status, 200);
  const http::Response refused = send("198.51.100.7");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(nlohmann::json::parse(refused.body),
            nlohmann::json({{"success", false}, {"error", kTooFrequent}}));
  EXPECT_EQ(handled, 5);
  // Another client behind the same proxy has its own count.
  EXPECT_EQ(send("198.51.100.8").status, 200);
}

}  // namespace
}  // namespace lv::middleware

namespace lv::middleware {
namespace {

// A refund takes back one attempt, and the block that attempt set; the
// failures around it still count.
TEST(RateLimiterRefundTest, TakesBackOneAttempt) {
  ManualClock clock;
  RateLimiter limiter(clock);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(limiter.AllowIP("a").blocked);
  EXPECT_FALSE(limiter.AllowIP("a").blocked);  // the tenth: allowed, and blocks
  limiter.RefundIP("a");                       // ...but it succeeded
  EXPECT_FALSE(limiter.AllowIP("a").blocked);  // back to ten
  EXPECT_TRUE(limiter.AllowIP("a").blocked);
  limiter.RefundIP("missing");  // nothing to take back
}

}  // namespace
}  // namespace lv::middleware

namespace lv::middleware {
namespace {

TEST(RateLimiterRefundTest, AccountAttemptsCanBeTakenBackToo) {
  ManualClock clock;
  RateLimiter limiter(clock);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.AllowAccount("a@example.com").blocked);
  limiter.RefundAccount("a@example.com");
  EXPECT_FALSE(limiter.AllowAccount("a@example.com").blocked);
  EXPECT_TRUE(limiter.AllowAccount("a@example.com").blocked);
}

}  // namespace
}  // namespace lv::middleware
