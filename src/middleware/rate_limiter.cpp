#include "middleware/rate_limiter.h"

#include <fmt/core.h>

#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <unordered_map>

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
};

RateLimitResult RateLimiter::State::Try(StateMap& map, const std::string& key,
                                        const Policy& policy) {
  std::lock_guard lock(mu);
  const TimePoint now = clock.Now();

  WindowState scratch;  // stands in for a key the full map cannot take
  WindowState* state = &scratch;
  if (auto it = map.find(key); it != map.end()) {
    state = &it->second;
  } else if (map.size() < kMaxKeys) {
    state = &map.emplace(key, WindowState{}).first->second;
  }

  if (state->blocked_until && now < *state->blocked_until) {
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

RateLimitResult RateLimiter::AllowSensitive(const std::string& ip) {
  return state_->Try(state_->ip_failures, "sensitive:" + ip, kSensitivePolicy);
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

}  // namespace lv::middleware
