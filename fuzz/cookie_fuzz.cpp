// libFuzzer target for cookies: reading a Cookie header and writing
// Set-Cookie lines. Properties: a value read never holds CR, LF or NUL,
// and a written line carries no character that could end the header or
// start another attribute inside the name or value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  // "name\nheader": the cookie to look for, then the header.
  auto split = input.find('\n');
  std::string_view name = split == std::string_view::npos ? "qrn_sid" : input.substr(0, split);
  std::string_view header = split == std::string_view::npos ? input : input.substr(split + 1);
  for (std::string_view wanted : {name, std::string_view("qrn_sid"), std::string_view("qrn_csrf")}) {
    auto value = lv::http::FindCookie(header, wanted);
    if (value && value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      __builtin_trap();
    }
  }
  lv::http::Cookie cookie;
  cookie.name = std::string(name);
  cookie.value = std::string(header);
  cookie.max_age = static_cast<int>(size) - 100;
  std::string line = lv::http::FormatSetCookie(cookie);
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) __builtin_trap();
  // The name and value end at the first ';'.
  auto first_attr = line.find(';');
  std::string_view pair = std::string_view(line).substr(0, first_attr);
  if (pair.find_first_of(" ,\"") != std::string_view::npos) __builtin_trap();
  return 0;
}
