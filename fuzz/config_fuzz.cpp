// libFuzzer target for configuration: config.yaml text through the whole
// decoding, and .env lines. Properties: decoding fails cleanly or gives a
// record (no exception escapes), and a .env entry has a trimmed, non-empty
// key without "=" or NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/dotenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  (void)lv::config::ParseConfig(text, "config.yaml");

  std::string_view rest(text);
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    auto entry = lv::config::ParseDotEnvLine(line);
    if (!entry) continue;
    const std::string& key = entry->first;
    if (key.empty() || key.find('=') != std::string::npos ||
        key.find('\0') != std::string::npos || entry->second.find('\0') != std::string::npos ||
        key.front() == ' ' || key.back() == ' ') {
      __builtin_trap();
    }
  }
  return 0;
}
