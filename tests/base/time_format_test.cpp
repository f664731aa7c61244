// The hand-written RFC 3339 formatter agrees with absl's general one.
#include "base/time_format.h"

#include <gtest/gtest.h>

#include <random>

#include "base/local_time.h"

namespace lv {
namespace {

TEST(FormatRFC3339, MatchesAbslInSeveralZones) {
  // The fixed seed gives the same 2000 random times in each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(7);
  // In seconds this is -2e9 to 4e9, roughly the years 1906 to 2096, so times before the epoch are
  // drawn as well.
  std::uniform_int_distribution<std::int64_t> micros(-2'000'000'000'000'000, 4'000'000'000'000'000);
  for (const char* zone : {"Asia/Shanghai", "UTC", "America/St_Johns", "Asia/Kathmandu"}) {
    ASSERT_TRUE(SetLocalZone(zone));
    // Fixed edge cases: no fraction, nanosecond digits, a fraction of .1 with trailing zeros, and
    // one microsecond before the epoch, which belongs to the previous second.
    std::vector<TimePoint> times = {TimePoint{}, TimePoint(std::chrono::seconds(1735696800)),
                                    TimePoint(std::chrono::nanoseconds(1735696800123456789)),
                                    TimePoint(std::chrono::microseconds(1735696800100000)),
                                    TimePoint(std::chrono::microseconds(-1))};
    for (int i = 0; i < 2000; ++i) times.emplace_back(std::chrono::microseconds(micros(rng)));
    for (TimePoint t : times) {
      EXPECT_EQ(FormatRFC3339(t),
                absl::FormatTime(absl::RFC3339_full, absl::FromChrono(t), LocalZone()))
          << zone;
      EXPECT_EQ(FormatRFC3339Seconds(t),
                absl::FormatTime(absl::RFC3339_sec, absl::FromChrono(t), LocalZone()))
          << zone;
    }
  }
  // The loop above leaves Asia/Kathmandu set, so the literal +08:00 texts below need their own
  // zone.
  ASSERT_TRUE(SetLocalZone("Asia/Shanghai"));
  EXPECT_EQ(FormatRFC3339(TimePoint(std::chrono::milliseconds(1735696800120))),
            "2025-01-01T10:00:00.12+08:00");
  // Cut off, not rounded up to the next second.
  EXPECT_EQ(FormatRFC3339Seconds(TimePoint(std::chrono::milliseconds(1735696800999))),
            "2025-01-01T10:00:00+08:00");
}

}  // namespace
}  // namespace lv
