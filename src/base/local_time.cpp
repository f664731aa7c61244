#include "base/local_time.h"

#include <fmt/format.h>

#include <map>
#include <mutex>

#include "base/time_format.h"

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
  // On failure the zone in use stays as it was.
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
  // The UTC fallback is stored too, so an unknown name is looked up only once.
  loaded.emplace(name, tz);
  return tz;
}

absl::TimeZone ChinaZone() {
  static const absl::TimeZone zone = [] {
    absl::TimeZone tz;
    if (!absl::LoadTimeZone("Asia/Shanghai", &tz)) tz = absl::FixedTimeZone(8 * 60 * 60);
    return tz;
  }();
  return zone;
}

std::string CalendarDay(absl::Time t, absl::TimeZone zone) {
  absl::CivilDay day = absl::ToCivilDay(t, zone);
  return fmt::format("{:04d}-{:02d}-{:02d}", day.year(), day.month(), day.day());
}

namespace {

// Every JSON answer formats its times, so this is written out by hand: the
// general absl::FormatTime interprets its format string on every call and
// was a tenth of the home page's cost. Same output as RFC3339_full, or
// RFC3339_sec without `fraction`.
std::string FormatLocal(TimePoint t, bool fraction) {
  const absl::Time at = absl::FromChrono(t);
  const absl::TimeZone::CivilInfo ci = LocalZone().At(at);
  const absl::CivilSecond& cs = ci.cs;
  if (cs.year() < 0 || cs.year() > 9999) {
    return absl::FormatTime(fraction ? absl::RFC3339_full : absl::RFC3339_sec, at, LocalZone());
  }
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", cs.year(),
                 cs.month(), cs.day(), cs.hour(), cs.minute(), cs.second());
  std::int64_t nanos = absl::ToInt64Nanoseconds(ci.subsecond);
  if (fraction && nanos > 0) {
    int digits = 9;
    while (nanos % 10 == 0) {
      nanos /= 10;
      --digits;
    }
    fmt::format_to(std::back_inserter(out), ".{:0{}}", nanos, digits);
  }
  const int offset_min = ci.offset / 60;
  const int abs_min = offset_min < 0 ? -offset_min : offset_min;
  fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", offset_min < 0 ? '-' : '+', abs_min / 60,
                 abs_min % 60);
  return fmt::to_string(out);
}

}  // namespace

std::string FormatRFC3339(TimePoint t) { return FormatLocal(t, true); }

std::string FormatRFC3339Seconds(TimePoint t) { return FormatLocal(t, false); }

std::optional<TimePoint> ParseRFC3339(const std::string& text) {
  absl::Time t;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, text, &t, &err)) return std::nullopt;
  return absl::ToChronoTime(t);
}

}  // namespace lv
