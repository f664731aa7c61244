// The process's local time zone. Start-up may replace the system zone with the
// configured IANA zone before any other thread runs; afterwards it is only
// read. Kept out of the process TZ so library code is unaffected.
#pragma once

#include <absl/time/time.h>

#include <string>

#include "base/error.h"

namespace lv {

// The zone used for every local-time computation (log prefixes, calendar days).
absl::TimeZone LocalZone();

// Loads `name` from the IANA database and makes it the local zone.
// Call only during start-up, before other threads exist.
Result<void> SetLocalZone(const std::string& name);

// A fixed IANA zone, loaded once (for example "Asia/Shanghai").
absl::TimeZone NamedZone(const std::string& name);

// The calendar of the site's economy (check-ins, daily caps): China's, at
// UTC+8 all year. Without a time database entry the fixed offset is used,
// which gives the same days.
absl::TimeZone ChinaZone();

// The calendar day of `t` in `zone` as YYYY-MM-DD.
std::string CalendarDay(absl::Time t, absl::TimeZone zone);

}  // namespace lv
