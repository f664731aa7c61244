/*
 * Turns a Cookie into a Set-Cookie value and finds one cookie in a Cookie header. Writing filters
 * each text field byte by byte before joining, so the only semicolons in the result are those
 * FormatSetCookie adds. Reading cuts the header at semicolons and takes the first acceptable pair
 * of the wanted name.
 */
#include "http/cookie.h"

namespace lv::http {
namespace {

// Accepts visible ASCII only, so UTF-8 text loses its non-ASCII bytes; "a b;c" becomes "abc".
bool SafeCookieByte(unsigned char c) {
  return c > 0x20 && c < 0x7f && c != ';' && c != ',' && c != '"' && c != '\\';
}

std::string Sanitized(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    if (SafeCookieByte(c)) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FormatSetCookie(const Cookie& c) {
  std::string out = Sanitized(c.name) + "=" + Sanitized(c.value);
  if (!c.path.empty()) out += "; Path=" + Sanitized(c.path);
  if (!c.domain.empty()) out += "; Domain=" + Sanitized(c.domain);
  if (c.max_age > 0) {
    out += "; Max-Age=" + std::to_string(c.max_age);
  } else if (c.max_age < 0) {
    out += "; Max-Age=0";
  }
  if (c.http_only) out += "; HttpOnly";
  if (c.secure) out += "; Secure";
  switch (c.same_site) {
    case SameSite::kLax:
      out += "; SameSite=Lax";
      break;
    case SameSite::kStrict:
      out += "; SameSite=Strict";
      break;
    case SameSite::kNone:
      out += "; SameSite=None";
      break;
    case SameSite::kUnset:
      break;
  }
  return out;
}

std::optional<std::string> FindCookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view pair = Trim(header.substr(0, semi));
    // The rest is cut off before the checks, so every continue below still makes progress.
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (Trim(pair.substr(0, eq)) != name) continue;
    std::string_view value = Trim(pair.substr(eq + 1));
    // The length check keeps a lone quote, which is both first and last character, from being
    // stripped to a size of minus one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Control characters (CR, LF, NUL, ...) are never part of a cookie: such
    // a pair is not one, so its value cannot reach a log line or a header.
    bool control = false;
    for (unsigned char c : value) control = control || c < 0x20 || c == 0x7F;
    if (control) continue;
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace lv::http
