// Text forms of points in time, in the process's local zone.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"

namespace lv {

// RFC 3339 with nanosecond fractions, trailing zeros dropped, and the local
// UTC offset: 2025-01-01T10:00:00.123+08:00.
std::string FormatRFC3339(TimePoint t);

// The same in whole seconds, the fraction cut off (not rounded), for the
// few views that show no fraction: 2025-01-01T10:00:00+08:00.
std::string FormatRFC3339Seconds(TimePoint t);

// Parses RFC 3339 text (any offset); nullopt when malformed.
std::optional<TimePoint> ParseRFC3339(const std::string& text);

}  // namespace lv
