#include "middleware/rate_limiter.h"

#include <arpa/inet.h>
#include <fmt/core.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/log.h"

namespace lv::middleware {
namespace {

using std::chrono::seconds;

struct WindowState {
  int count = 0;
  std::optional<TimePoint> window_start;   // unset before the first attempt
  std::optional<TimePoint> blocked_until;  // unset when not blocked
};

using StateMap = std::unordered_map<std::string, WindowState>;

struct Policy {
  seconds window;
  int threshold;
  seconds block;
  bool account;  // the account message names the wait
};

constexpr Policy kAccountPolicy{seconds(60), 3, seconds(60), true};
constexpr Policy kIPPolicy{seconds(60), 10, seconds(60), false};
constexpr Policy kSensitivePolicy{seconds(60), 5, seconds(300), false};

constexpr char kTooFrequent[] = "请求过于频繁，请稍后重试";

// Drops the unblocked key with the oldest window; when every key is
// blocked, the one whose block ends first.
void EvictOldest(StateMap& map, TimePoint now) {
  auto victim = map.end();
  auto rank = [now](const WindowState& s) {
    const bool blocked = s.blocked_until && now < *s.blocked_until;
    return std::pair(blocked, blocked ? *s.blocked_until : s.window_start.value_or(TimePoint{}));
  };
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (victim == map.end() || rank(it->second) < rank(victim->second)) victim = it;
  }
  if (victim != map.end()) map.erase(victim);
}

RateLimitResult BlockedResult(TimePoint now, TimePoint until, const Policy& policy) {
  // Truncated plus one, so the client never comes back a moment too early.
  const int retry_after =
      static_cast<int>(std::chrono::duration_cast<seconds>(until - now).count()) + 1;
  std::string message = policy.account
                            ? fmt::format("该账号登录尝试过于频繁，请 {} 秒后重试", retry_after)
                            : std::string(kTooFrequent);
  return {true, retry_after, std::move(message)};
}

}  // namespace

struct RateLimiter::State {
  explicit State(const Clock& c) : clock(c) {}

  RateLimitResult Try(StateMap& map, const std::string& key, const Policy& policy);
  void Sweep();

  const Clock& clock;

  mutable std::mutex mu;
  // Guarded by mu.
  StateMap account_failures;
  StateMap ip_failures;  // AllowIP keys and "sensitive:" keys
  std::uint64_t refusals = 0;  // guarded by mu: answers that were blocked
};

RateLimitResult RateLimiter::State::Try(StateMap& map, const std::string& key,
                                        const Policy& policy) {
  std::lock_guard lock(mu);
  const TimePoint now = clock.Now();

  WindowState* state = nullptr;
  if (auto it = map.find(key); it != map.end()) {
    state = &it->second;
  } else {
    // A full map makes room by forgetting the key whose window is oldest
    // and that is not blocked: junk keys cannot switch the limits off.
    if (map.size() >= kMaxKeys) EvictOldest(map, now);
    state = &map.emplace(key, WindowState{}).first->second;
  }

  if (state->blocked_until && now < *state->blocked_until) {
    ++refusals;
    return BlockedResult(now, *state->blocked_until, policy);
  }
  if (!state->window_start || now - *state->window_start > policy.window) {
    *state = WindowState{0, now, std::nullopt};
  }
  if (++state->count >= policy.threshold) state->blocked_until = now + policy.block;
  return {};
}

void RateLimiter::State::Sweep() {
  std::lock_guard lock(mu);
  const TimePoint now = clock.Now();
  auto quiet = [now](const StateMap::value_type& entry) {
    const WindowState& s = entry.second;
    const bool blocked = s.blocked_until && now <= *s.blocked_until;
    return !blocked && (!s.window_start || now - *s.window_start > kQuietTime);
  };
  std::erase_if(account_failures, quiet);
  std::erase_if(ip_failures, quiet);
}

RateLimiter::RateLimiter(const Clock& clock) : state_(std::make_unique<State>(clock)) {}

// The sweep task goes first (last member) and waits for a sweep in progress.
RateLimiter::~RateLimiter() = default;

RateLimitResult RateLimiter::AllowAccount(const std::string& email) {
  return state_->Try(state_->account_failures, email, kAccountPolicy);
}

RateLimitResult RateLimiter::AllowIP(const std::string& key) {
  return state_->Try(state_->ip_failures, key, kIPPolicy);
}

std::string AddressKey(std::string_view ip) {
  in6_addr v6{};
  const std::string text(ip);
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
    return text;
  }
  // One IPv6 subscriber usually holds a whole /64: count it as one address.
  std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
  char out[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, &v6, out, sizeof out) == nullptr) return text;
  return std::string(out) + "/64";
}

namespace {

// The attempt that reached the threshold set the block; taking it back
// lifts the block it set.
void TakeBack(StateMap& map, const std::string& key, const Policy& policy) {
  auto it = map.find(key);
  if (it == map.end() || it->second.count == 0) return;
  WindowState& s = it->second;
  if (--s.count < policy.threshold) s.blocked_until.reset();
}

}  // namespace

void RateLimiter::RefundIP(const std::string& key) {
  std::lock_guard lock(state_->mu);
  TakeBack(state_->ip_failures, key, kIPPolicy);
}

void RateLimiter::RefundAccount(const std::string& email) {
  std::lock_guard lock(state_->mu);
  TakeBack(state_->account_failures, email, kAccountPolicy);
}

void RateLimiter::ClearAccount(const std::string& email) {
  std::lock_guard lock(state_->mu);
  state_->account_failures.erase(email);
}

RateLimitResult RateLimiter::AllowSensitive(const std::string& ip) {
  return state_->Try(state_->ip_failures, "sensitive:" + AddressKey(ip), kSensitivePolicy);
}

void RateLimiter::Clear(const std::string& email, const std::string& ip) {
  std::lock_guard lock(state_->mu);
  state_->account_failures.erase(email);
  state_->ip_failures.erase(ip);
}

void RateLimiter::ClearIP(const std::string& key) {
  std::lock_guard lock(state_->mu);
  state_->ip_failures.erase(key);
}

void RateLimiter::Cleanup() { state_->Sweep(); }

void RateLimiter::StartCleanup(std::chrono::milliseconds period) {
  if (sweep_) return;
  sweep_ = std::make_unique<PeriodicTask>("RateLimiter", period, [this] { Cleanup(); });
}

std::size_t RateLimiter::KeyCount() const {
  std::lock_guard lock(state_->mu);
  return state_->account_failures.size() + state_->ip_failures.size();
}

http::Handler SensitiveRateLimit(RateLimiter& limiter) {
  return [&limiter](http::Context& ctx) {
    const RateLimitResult verdict = limiter.AllowSensitive(ctx.ClientIP());
    if (!verdict.blocked) return;
    ctx.AbortWithJSON(429, {{"success", false}, {"error", verdict.message}});
  };
}

std::uint64_t RateLimiter::Refusals() const {
  std::lock_guard lock(state_->mu);
  return state_->refusals;
}

}  // namespace lv::middleware
