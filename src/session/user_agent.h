// The device, system and browser a User-Agent header names, as the session
// list shows them. Pure functions of the header text.
#pragma once

#include <string>

namespace lv::session {

struct DeviceInfo {
  std::string Device;  // "Desktop", "Mobile" or "Tablet"
  std::string OS;
  std::string Browser;  // name, then " <major version>" when found
};

// Classifies a User-Agent header for the session list.
DeviceInfo ParseUA(const std::string& user_agent);

// " <major>" from the token after `prefix` ("Chrome/120.0" -> " 120"), or "".
std::string ExtractVersion(const std::string& user_agent, const std::string& prefix);

}  // namespace lv::session
