#include "base/local_time.h"

#include "base/time_format.h"

#include <map>
#include <mutex>

namespace lv {
namespace {

absl::TimeZone& Zone() {
  static absl::TimeZone zone = [] {
    absl::TimeZone tz;
    // "localtime" follows TZ and /etc/localtime, as the system setting does.
    if (!absl::LoadTimeZone("localtime", &tz)) tz = absl::UTCTimeZone();
    return tz;
  }();
  return zone;
}

}  // namespace

absl::TimeZone LocalZone() { return Zone(); }

Result<void> SetLocalZone(const std::string& name) {
  absl::TimeZone tz;
  if (name.empty() || !absl::LoadTimeZone(name, &tz)) {
    return Fail("unknown time zone " + name);
  }
  Zone() = tz;
  return {};
}

absl::TimeZone NamedZone(const std::string& name) {
  static std::mutex mu;
  static std::map<std::string, absl::TimeZone> loaded;  // guarded by mu
  std::lock_guard lock(mu);
  auto it = loaded.find(name);
  if (it != loaded.end()) return it->second;
  absl::TimeZone tz;
  if (!absl::LoadTimeZone(name, &tz)) tz = absl::UTCTimeZone();
  loaded.emplace(name, tz);
  return tz;
}

std::string FormatRFC3339(TimePoint t) {
  return absl::FormatTime(absl::RFC3339_full, absl::FromChrono(t), LocalZone());
}

std::optional<TimePoint> ParseRFC3339(const std::string& text) {
  absl::Time t;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, text, &t, &err)) return std::nullopt;
  return absl::ToChronoTime(t);
}

}  // namespace lv
