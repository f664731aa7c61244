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
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Session> DecodeSession(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail("invalid session JSON");
  Session s;
  try {
    auto str = [&](const char* key, std::string* out) {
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

std::string ExtractVersion(const std::string& ua, const std::string& prefix) {
  auto pos = ua.find(prefix);
  if (pos == std::string::npos) return "";
  std::string rest = ua.substr(pos + prefix.size());
  if (auto dot = rest.find('.'); dot != std::string::npos) return " " + rest.substr(0, dot);
  if (auto space = rest.find(' '); space != std::string::npos && space > 0) {
    return " " + rest.substr(0, space);
  }
  return "";
}

DeviceInfo ParseUA(const std::string& user_agent) {
  std::string ua = user_agent;
  std::transform(ua.begin(), ua.end(), ua.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&](const char* s) { return ua.find(s) != std::string::npos; };

  DeviceInfo info{"Desktop", "Unknown", "Unknown"};
  if (has("windows nt 10")) {
    info.OS = "Windows 10/11";
  } else if (has("windows nt 6.3")) {
    info.OS = "Windows 8.1";
  } else if (has("windows nt 6.2")) {
    info.OS = "Windows 8";
  } else if (has("windows nt 6.1")) {
    info.OS = "Windows 7";
  } else if (has("windows")) {
    info.OS = "Windows";
  } else if (has("mac os x")) {
    if (has("iphone")) {
      info = {"Mobile", "iOS", ""};
    } else if (has("ipad")) {
      info = {"Tablet", "iPadOS", ""};
    } else {
      info.OS = "macOS";
    }
  } else if (has("android")) {
    info.OS = "Android";
    info.Device = (has("tablet") || has("ipad")) ? "Tablet" : "Mobile";
  } else if (has("iphone")) {
    info = {"Mobile", "iOS", ""};
  } else if (has("ipad")) {
    info = {"Tablet", "iPadOS", ""};
  } else if (has("linux")) {
    info.OS = "Linux";
  } else if (has("cros")) {
    info.OS = "ChromeOS";
  }

  if (has("edg/")) {
    info.Browser = "Edge" + ExtractVersion(user_agent, "Edg/");
  } else if (has("chrome/")) {
    info.Browser = "Chrome" + ExtractVersion(user_agent, "Chrome/");
  } else if (has("firefox/")) {
    info.Browser = "Firefox" + ExtractVersion(user_agent, "Firefox/");
  } else if (has("safari/")) {
    info.Browser = "Safari" + ExtractVersion(user_agent, "Version/");
  } else {
    info.Browser = "Unknown";
  }
  return info;
}

std::string SessionHandle(const std::string& id) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace lv::session
