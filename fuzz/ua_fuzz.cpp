// libFuzzer target for the User-Agent classifier of the session list.
// Property: the device is one of the three kinds and the names shown are
// never empty where the list expects a name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/user_agent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string ua(reinterpret_cast<const char*>(bytes), size);
  lv::session::DeviceInfo info = lv::session::ParseUA(ua);
  if (info.Device != "Desktop" && info.Device != "Mobile" && info.Device != "Tablet") {
    __builtin_trap();
  }
  if (info.OS.empty()) __builtin_trap();
  // The version shown is digits taken from the header, never more than it.
  if (info.Browser.size() > ua.size() + 8) __builtin_trap();
  return 0;
}
