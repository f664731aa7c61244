// Session ids, the JSON form kept in Redis, and the user-agent classifier.
#include "session/session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "session/session_fixtures.h"

namespace lv::session {
namespace {

using namespace std::chrono;
using fixtures::ExpectSameSession;

// Draws 1000 ids and checks each one's form as well as that none repeats. NewID can fail, so every
// result is tested before it is dereferenced.
TEST(NewIDTest, SixtyFourLowercaseHexAndUnique) {
  // regex_match must consume the whole string, so the pattern needs no anchors: 63 or 65
  // characters, or an uppercase digit, fail.
  const std::regex hex64("[0-9a-f]{64}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = NewID();
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(std::regex_match(*id, hex64)) << *id;
    seen.insert(*id);
  }
  // The set drops duplicates, so its size reaches 1000 only if no id came up twice.
  EXPECT_EQ(seen.size(), 1000u);
}

// Gives each field a non-empty, non-zero value, so one lost on the way through JSON can't pass for
// an empty one. The round-trip and key tests both build on it, and the time pattern in the latter
// depends on CreatedAt here.
Session FullSession() {
  Session s;
  s.ID = std::string(64, 'a');
  s.UserID = 42;
  s.Email = "zhang@example.com";
  s.Username = "张三";
  s.Avatar = "/uploads/avatars/42.webp";
  s.Role = "moderator";
  s.Status = "banned";
  // Too large for 32 bits, so a narrowing conversion on either side would change it.
  s.Exp = 1234567890123;
  s.RememberMe = true;
  s.IP = "2001:db8::1";
  // The string itself holds two double quotes and one backslash, which JSON has to escape when
  // writing and unescape when reading.
  s.UserAgent = "Mozilla/5.0 \"quoted\" \\ agent";
  s.Remark = "办公室电脑";
  // The fraction fills all nine digits, .123456789, which the key test looks for literally.
  s.CreatedAt = TimePoint(seconds(1'700'000'000) + nanoseconds(123'456'789));
  // One nanosecond is .000000001: rounding to microseconds or dropping the leading zeros would
  // change the value.
  s.LastAccess = TimePoint(seconds(1'700'000'600) + nanoseconds(1));
  return s;
}

TEST(SessionJsonTest, RoundTripKeepsEveryField) {
  Session s = FullSession();
  auto back = DecodeSession(EncodeSession(s));
  // The streamed part runs only when the assertion fails, so error() is not called on a successful
  // result.
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ExpectSameSession(*back, s);
}

TEST(SessionJsonTest, KeysAreFieldNamesWithJsonTypesAndRfc3339Times) {
  auto j = nlohmann::json::parse(EncodeSession(FullSession()));
  // Collecting the keys in a set makes the order in the JSON text irrelevant, while a missing,
  // extra or renamed key still fails.
  std::set<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"ID", "UserID", "Email", "Username", "Avatar", "Role",
                                         "Status", "Exp", "RememberMe", "IP", "UserAgent", "Remark",
                                         "CreatedAt", "LastAccess"}));
  // The parser stores a non-negative integer as unsigned, so 42 passes, but a quoted "42" would
  // not. The check on Exp accepts signed and unsigned integers alike, as Exp may be negative.
  EXPECT_TRUE(j["UserID"].is_number_unsigned());
  EXPECT_TRUE(j["Exp"].is_number_integer());
  EXPECT_TRUE(j["RememberMe"].is_boolean());
  // Accepts Z or a numeric offset, so the test does not depend on the time zone the encoder writes
  // in.
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123456789(Z|[+-]\d\d:\d\d))");
  EXPECT_TRUE(std::regex_match(j["CreatedAt"].get<std::string>(), rfc3339)) << j["CreatedAt"];
}

TEST(SessionJsonTest, DecodeReadsOffsetAndNanosecondsAndIgnoresUnknownKeys) {
  auto s = DecodeSession(R"({"ID":"abc","UserID":7,"Email":"e@x.cn","Username":"u",
      "Avatar":"","Role":"admin","Status":"active","Exp":-3,"RememberMe":false,"IP":"1.2.3.4",
      "UserAgent":"ua","Remark":"","CreatedAt":"2025-01-02T03:04:05.123456789+08:00",
      "LastAccess":"2025-01-01T19:04:05Z","Future":{"nested":[1,2]}})");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // 03:04:05 at +08:00 is eight hours earlier in UTC, 19:04:05 on the day before, hence January 1
  // and not January 2.
  const TimePoint expected = sys_days{year{2025} / January / 1} + hours(19) + minutes(4) +
                             seconds(5) + nanoseconds(123'456'789);
  EXPECT_EQ(s->CreatedAt, expected);
  // LastAccess names the same second in UTC without a fraction, so it lies exactly the nanosecond
  // part before CreatedAt. This also shows that the fraction is optional.
  EXPECT_EQ(s->LastAccess, expected - nanoseconds(123'456'789));
  EXPECT_EQ(s->UserID, 7u);
  EXPECT_EQ(s->Exp, -3);
  EXPECT_EQ(s->Role, "admin");
}

TEST(SessionJsonTest, DecodeRefusesGarbage) {
  // Covers text that isn't JSON, JSON that isn't an object, fields of the wrong type, unreadable
  // times, and an object cut off before its closing brace. A null or a quoted number is refused
  // for UserID, not converted.
  for (const char* text :
       {"", "not json", "[]", "null", "\"text\"", R"({"ID":5})", R"({"UserID":"7"})",
        R"({"UserID":null})", R"({"RememberMe":"yes"})", R"({"CreatedAt":"yesterday"})",
        R"({"LastAccess":17})", R"({"ID":"abc")"}) {
    EXPECT_FALSE(DecodeSession(text).has_value()) << text;
  }
}

TEST(ExtractVersionTest, Table) {
  struct Case {
    const char* ua;
    const char* prefix;
    const char* want;
  };
  // The version runs from the prefix to the next dot or, without a dot, to the next space; with
  // neither it is empty. A found version starts with a space, so "Chrome/120.0.6099" gives " 120".
  // The last row shows that the first occurrence of the prefix wins.
  const Case cases[] = {
      {"Chrome/120.0.6099", "Chrome/", " 120"},
      {"Mozilla/5.0 Firefox/121 (X11)", "Firefox/", " 121"},  // no dot: up to the space
      {"Mozilla/5.0 Firefox/121", "Firefox/", ""},            // no dot, no space
      {"Mozilla/5.0 Firefox/", "Firefox/", ""},
      {"Firefox/ 121", "Firefox/", ""},  // a space right after the prefix
      {"Mozilla/5.0", "Chrome/", ""},
      {"chrome/120.0", "Chrome/", ""},  // the prefix is case-sensitive
      {"Edg/1.0 Edg/2.0", "Edg/", " 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractVersion(c.ua, c.prefix), c.want) << c.ua;
}

TEST(ParseUATest, Table) {
  struct Case {
    const char* ua;
    const char* device;
    const char* os;
    const char* browser;
  };
  // Many agents carry the marks of several systems or browsers, so the order of checks matters.
  // Edge also names Chrome and Safari, Chrome names Safari, Android names Linux, and the iPhone
  // names Mac OS X. The iPad row contains "Mobile" yet must be a Tablet. Safari's number comes
  // from "Version/17.0", not from "Safari/604.1".
  const Case cases[] = {
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
       "like Gecko) Version/17.0 Mobile/15E148 Safari/604.1",
       "Mobile", "iOS", "Safari 17"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91",
       "Desktop", "Windows 10/11", "Edge 120"},
      {"", "Desktop", "Unknown", "Unknown"},
      {"Mozilla/5.0 (X11; Linux x86_64) Firefox/", "Desktop", "Linux", "Firefox"},
      {"Mozilla/5.0 (Linux; Android 13; SM-X700 Tablet) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/119.0.0.0 Safari/537.36",
       "Tablet", "Android", "Chrome 119"},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.6099.43 Mobile Safari/537.36",
       "Mobile", "Android", "Chrome 120"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36",
       "Desktop", "macOS", "Chrome 120"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
       "Gecko) Version/17.1 Safari/605.1.15",
       "Desktop", "macOS", "Safari 17"},
      {"Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.0 Mobile/15E148 Safari/604.1",
       "Tablet", "iPadOS", "Safari 17"},
      {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Desktop", "Linux",
       "Firefox 121"},
      {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36",
       "Desktop", "ChromeOS", "Chrome 120"},
      {"Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:115.0) Gecko/20100101 Firefox/115.0", "Desktop",
       "Windows 7", "Firefox 115"},
      {"Mozilla/5.0 (Windows NT 6.3; Win64; x64) Chrome/109.0.0.0 Safari/537.36", "Desktop",
       "Windows 8.1", "Chrome 109"},
      {"curl/8.4.0", "Desktop", "Unknown", "Unknown"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the agent string
  // in the message tells which row failed.
  for (const auto& c : cases) {
    DeviceInfo got = ParseUA(c.ua);
    EXPECT_EQ(got.Device, c.device) << c.ua;
    EXPECT_EQ(got.OS, c.os) << c.ua;
    EXPECT_EQ(got.Browser, c.browser) << c.ua;
  }
}

}  // namespace
}  // namespace lv::session
