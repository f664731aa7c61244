// Cookies: reading the Cookie header and writing Set-Cookie lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lv::http {

enum class SameSite { kUnset, kLax, kStrict, kNone };

struct Cookie {
  std::string name;
  std::string value;
  std::string path = "/";
  std::string domain;  // empty: host-only
  // > 0: Max-Age=n; < 0: delete now (Max-Age=0); 0: session cookie.
  int max_age = 0;
  bool http_only = false;
  bool secure = false;
  SameSite same_site = SameSite::kUnset;
};

// The Set-Cookie header value for `c`. Characters that could end the
// attribute list or the header (';', ',', CR, LF, space, quotes, control
// bytes) are left out of the name and value.
std::string FormatSetCookie(const Cookie& c);

// The value of cookie `name` in a Cookie header, or nullopt. A pair whose
// value holds a control character is skipped.
std::optional<std::string> FindCookie(std::string_view cookie_header, std::string_view name);

}  // namespace lv::http
