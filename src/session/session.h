// A login session: the server-side record behind the opaque "qrn_sid"
// cookie. Ids are 64 lowercase hex characters from the secure random source.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "session/user_agent.h"

namespace lv::session {

struct Session {
  std::string ID;
  std::uint64_t UserID = 0;
  std::string Email;     // as at creation; never refreshed
  std::string Username;  // refreshed on every validation
  std::string Avatar;
  std::string Role;
  std::string Status;
  std::int64_t Exp = 0;
  bool RememberMe = false;
  std::string IP;
  std::string UserAgent;
  std::string Remark;
  TimePoint CreatedAt;
  TimePoint LastAccess;

  // True once more than `timeout` has passed since LastAccess.
  bool IsExpired(std::chrono::nanoseconds timeout, TimePoint now) const {
    return now - LastAccess > timeout;
  }
  void Touch(TimePoint now) { LastAccess = now; }
};

// The two lifetimes: remember-me sessions live `remember`, others `idle`,
// both counted from the last validation.
struct SessionTimeouts {
  std::chrono::nanoseconds idle;
  std::chrono::nanoseconds remember;
  std::chrono::nanoseconds For(const Session& s) const { return s.RememberMe ? remember : idle; }
};

// 32 random bytes as 64 lowercase hex digits.
[[nodiscard]] Result<std::string> NewID();

// The JSON object kept outside the process: keys are the field names, times
// RFC 3339 with nanoseconds and the UTC offset.
std::string EncodeSession(const Session& s);
// Fails when the text is not such an object (unknown keys are ignored).
[[nodiscard]] Result<Session> DecodeSession(const std::string& json);

// What the session list shows and takes instead of a session id: 16 hex
// digits of the id's SHA-256. Naming a device needs no id that could sign
// in, so a page script never holds another device's session.
std::string SessionHandle(const std::string& id);


}  // namespace lv::session
