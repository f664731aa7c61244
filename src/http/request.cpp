/*
 * Gives requests and responses their header lookups and converts URL text between its escaped and
 * plain forms. Header searches go through EqualsIgnoreCase and return the first match as a view
 * into the stored value, so the view lasts only while that header stays unchanged. SplitTarget
 * decodes the path but leaves the query encoded, because decoding first would make an escaped '&'
 * or '=' look like a separator.
 */
#include "http/request.h"

namespace lv::http {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned: a negative char would shift to a negative index into kHex. 0xC3 gives
// kHex[12] and kHex[3], so "%C3".
void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Request::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

void Response::SetHeader(std::string_view name, std::string value) {
  // Removing first means a replaced header moves to the end of the list.
  std::erase_if(headers, [&](const HeaderField& h) { return EqualsIgnoreCase(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

void Response::AddHeader(std::string_view name, std::string value) {
  headers.push_back({std::string(name), std::move(value)});
}

std::string_view Response::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

std::optional<std::string> PercentDecode(std::string_view in, bool plus_is_space) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Two more characters must follow: in "%4" both i + 2 and the size are 2, so it is rejected;
      // "%2F" passes and gives 2 * 16 + 15 = 47, a '/'.
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = HexValue(in[i + 1]);
      int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool SplitTarget(std::string_view target, std::string* path, std::string* raw_query) {
  auto q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  *raw_query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
  auto decoded = PercentDecode(raw_path, false);
  // On failure *raw_query is already set and *path is untouched.
  if (!decoded) return false;
  *path = std::move(*decoded);
  return true;
}

std::string QueryEscape(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    if (Unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string PathEscape(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    if (Unreserved(c) || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace lv::http
