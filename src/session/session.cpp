/*
 * Turns sessions into JSON text and back, and makes ids and the short handles that stand for them.
 * EncodeSession and DecodeSession must use the same keys: a field added to only one of them is
 * silently lost on a round trip. DecodeSession reports bad input through its Result, since the
 * JSON library's exceptions are caught inside it.
 */
#include "session/session.h"

#include <openssl/sha.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/random.h"
#include "base/time_format.h"

namespace lv::session {

Result<std::string> NewID() { return RandomHex(32); }

std::string EncodeSession(const Session& s) {
  nlohmann::json j = {
      {"ID", s.ID},
      {"UserID", s.UserID},
      {"Email", s.Email},
      {"Username", s.Username},
      {"Avatar", s.Avatar},
      {"Role", s.Role},
      {"Status", s.Status},
      {"Exp", s.Exp},
      {"RememberMe", s.RememberMe},
      {"IP", s.IP},
      {"UserAgent", s.UserAgent},
      {"Remark", s.Remark},
      {"CreatedAt", FormatRFC3339(s.CreatedAt)},
      {"LastAccess", FormatRFC3339(s.LastAccess)},
  };
  // The replace handler swaps invalid UTF-8, which a client can send in UserAgent, for U+FFFD; the
  // default handler would throw here.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Session> DecodeSession(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail("invalid session JSON");
  Session s;
  try {
    auto str = [&](const char* key, std::string* out) {
      // An absent or null key keeps the field's default, while a value of another type throws and
      // ends in the catch below.
      if (auto it = j.find(key); it != j.end() && !it->is_null()) *out = it->get<std::string>();
    };
    str("ID", &s.ID);
    str("Email", &s.Email);
    str("Username", &s.Username);
    str("Avatar", &s.Avatar);
    str("Role", &s.Role);
    str("Status", &s.Status);
    str("IP", &s.IP);
    str("UserAgent", &s.UserAgent);
    str("Remark", &s.Remark);
    // Unlike the text fields, a null here is not skipped: get() throws on it and decoding fails.
    if (auto it = j.find("UserID"); it != j.end()) s.UserID = it->get<std::uint64_t>();
    if (auto it = j.find("Exp"); it != j.end()) s.Exp = it->get<std::int64_t>();
    if (auto it = j.find("RememberMe"); it != j.end()) s.RememberMe = it->get<bool>();
    for (auto [key, field] :
         {std::pair{"CreatedAt", &s.CreatedAt}, {"LastAccess", &s.LastAccess}}) {
      auto it = j.find(key);
      if (it == j.end()) continue;
      auto t = ParseRFC3339(it->get<std::string>());
      if (!t) return Fail(std::string("invalid time in ") + key);
      *field = *t;
    }
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
  return s;
}

std::string SessionHandle(const std::string& id) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Eight digest bytes give two digits each, high half first: 0xAF becomes "af".
  for (int i = 0; i < 8; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace lv::session
