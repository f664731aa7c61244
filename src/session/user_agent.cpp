/*
 * Classifies a User-Agent header by searching it for known marks, the first match winning. The
 * order of the tests carries the logic, because headers name several systems and browsers at once.
 * ParseUA matches on a lower-case copy, then has ExtractVersion read the version from the original
 * text.
 */
#include "session/user_agent.h"

#include <algorithm>
#include <cctype>

namespace lv::session {

std::string ExtractVersion(const std::string& ua, const std::string& prefix) {
  auto pos = ua.find(prefix);
  if (pos == std::string::npos) return "";
  std::string rest = ua.substr(pos + prefix.size());
  if (auto dot = rest.find('.'); dot != std::string::npos) return " " + rest.substr(0, dot);
  // Without a dot the version ends at the space: "Firefox/120 x" gives " 120".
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
    // iPhone and iPad headers say "like Mac OS X", so they must be told apart before macOS is
    // assumed.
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

  // Edge headers also contain "Chrome/" and "Safari/", and Chrome's contain "Safari/", so the more
  // specific mark goes first.
  if (has("edg/")) {
    info.Browser = "Edge" + ExtractVersion(user_agent, "Edg/");
  } else if (has("chrome/")) {
    info.Browser = "Chrome" + ExtractVersion(user_agent, "Chrome/");
  } else if (has("firefox/")) {
    info.Browser = "Firefox" + ExtractVersion(user_agent, "Firefox/");
  } else if (has("safari/")) {
    // Safari puts its release after "Version/"; the number after "Safari/" is the WebKit build.
    info.Browser = "Safari" + ExtractVersion(user_agent, "Version/");
  } else {
    info.Browser = "Unknown";
  }
  return info;
}

}  // namespace lv::session
