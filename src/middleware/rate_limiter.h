// Attempt limits against password guessing and abuse of expensive account
// operations, kept in process memory (lost on restart).
//
// Each key has a fixed 60-second window of counted attempts; the attempt
// that reaches the policy's threshold is still allowed and blocks the key,
// so the next one is refused until the block ends:
//
//   AllowAccount(email)  e-mail as submitted   3 per window, 60 s block
//   AllowIP(key)         the caller's key     10 per window, 60 s block
//                        (made with AddressKey, so IPv6 counts per /64)
//   AllowSensitive(ip)   "sensitive:" + AddressKey(ip)   5 per window, 300 s
//
// Every attempt is counted, successful or not. After a successful login the
// caller forgets the account key (ClearAccount) and takes back that one
// attempt from the address (RefundIP): the address keeps the count of its
// failures, so logging in to an account of its own never resets it, while
// many people behind one address can all log in. A refused attempt is not counted and does not
// extend the block. Account keys and address keys live in two maps of at most kMaxKeys keys each; a
// full map forgets its oldest unblocked key to make room, so junk keys can never switch the limits
// off.
//
// Thread-safe: one lock serialises every operation, the sweep included.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/periodic.h"
#include "http/context.h"

namespace lv::middleware {

struct RateLimitResult {
  bool blocked = false;
  int retry_after = 0;  // seconds left in the block, truncated, plus one; 0 when allowed
  std::string message;  // for the user; empty when allowed
};

class RateLimiter {
 public:
  static constexpr std::size_t kMaxKeys = 10000;
  // Keys whose window started longer ago than this, and that are not
  // blocked, are dropped by Cleanup.
  static constexpr std::chrono::seconds kQuietTime{120};

  // `clock` must outlive the limiter.
  explicit RateLimiter(const Clock& clock);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Count one attempt and say whether it may proceed.
  // Blocked message: "该账号登录尝试过于频繁，请 N 秒后重试" (N = retry_after).
  RateLimitResult AllowAccount(const std::string& email);
  // Blocked message: "请求过于频繁，请稍后重试".
  RateLimitResult AllowIP(const std::string& key);
  // Counted under "sensitive:" + ip in the address map, apart from AllowIP(ip).
  // Blocked message: "请求过于频繁，请稍后重试".
  RateLimitResult AllowSensitive(const std::string& ip);

  // Forget the account key `email` and the address key `ip`.
  void Clear(const std::string& email, const std::string& ip);
  // Forget one address key, as given to AllowIP.
  void ClearIP(const std::string& key);
  // Forget one account key (after a successful login).
  void ClearAccount(const std::string& email);
  // Takes back one attempt counted by AllowIP(key): a successful login
  // costs its address nothing, while the failures around it still count.
  void RefundIP(const std::string& key);
  // Takes back one attempt counted by AllowAccount: for an attempt the
  // server refused for its own reasons (busy), which says nothing about the
  // password.
  void RefundAccount(const std::string& email);

  // One sweep: drops every key that is not blocked and has been quiet for
  // more than kQuietTime.
  void Cleanup();
  // Runs Cleanup every `period` on a periodic task, the first sweep one
  // period after the call; an error in a sweep is logged and the loop goes
  // on. The task stops with the limiter. Calls after the first do nothing.
  void StartCleanup(std::chrono::milliseconds period = std::chrono::seconds(120));

  // Keys held in both maps together.
  std::size_t KeyCount() const;
  // Attempts refused since start, every kind of key together.
  std::uint64_t Refusals() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<PeriodicTask> sweep_;  // last: stops before the state goes
};

// The limiter's key for a client address: IPv4 as it is, IPv6 as its /64
// prefix ("2001:db8:1:2::/64"), anything else as it is.
std::string AddressKey(std::string_view ip);

// Guard for sensitive operations: counts AllowSensitive(ctx.ClientIP()) and,
// when blocked, answers 429 {"success": false, "error": message} and stops
// the chain. `limiter` must outlive the handler.
http::Handler SensitiveRateLimit(RateLimiter& limiter);

}  // namespace lv::middleware
