// The session cookie: lifetime, attributes, the Secure switch and the log
// line that must never carry the whole session id.
#include "common/session_cookie.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "common/test_helpers.h"
#include "config/config.h"

namespace lv::common {
namespace {

using fixtures::MakeContext;

const std::string kSid(64, 'a');  // session ids are 64 characters
const std::string kSidShown = std::string(16, 'a') + "...";

// Timeouts are configured in minutes and reach the cookie in seconds. Log lines are collected in
// logged_, so a test can inspect what SetSessionCookie wrote.
class SessionCookieTest : public fixtures::SettingsTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run because it creates settings_, which both header helpers
    // dereference.
    fixtures::SettingsTest::SetUp();
    cfg_.session.idle_timeout = 30;
    cfg_.session.remember_timeout = 43200;
    log::SetSinkForTesting([this](std::string_view line) { logged_.emplace_back(line); });
  }
  // The sink captures this, so it must be removed before the fixture is destroyed, or later log
  // lines would reach a dead object.
  void TearDown() override { log::SetSinkForTesting({}); }

  std::string SetCookieHeader(bool remember_me) {
    http::Context ctx = MakeContext("/api/auth/login", "POST");
    SetSessionCookie(ctx, kSid, remember_me, cfg_, *settings_);
    return std::string(ctx.response().Header("Set-Cookie"));
  }

  std::string ClearCookieHeader() {
    http::Context ctx = MakeContext("/api/auth/logout", "POST");
    ClearSessionCookie(ctx, cfg_, *settings_);
    return std::string(ctx.response().Header("Set-Cookie"));
  }

  config::Config cfg_;
  std::vector<std::string> logged_;
};

// 43200 minutes times 60 is 2592000 seconds, and 30 minutes is 1800.
TEST_F(SessionCookieTest, LifetimeFollowsRememberMe) {
  EXPECT_EQ(SetCookieHeader(true),
            "qrn_sid=" + kSid + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax");
  EXPECT_EQ(SetCookieHeader(false),
            "qrn_sid=" + kSid + "; Path=/; Max-Age=1800; HttpOnly; SameSite=Lax");
}

TEST_F(SessionCookieTest, LogLineRedactsTheSid) {
  SetCookieHeader(true);
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_NE(logged_[0].find("[SetSessionCookie] sid=" + kSidShown +
                            " rememberMe=true maxAge=2592000s secure=false"),
            std::string::npos)
      << logged_[0];
  // This catches the full id anywhere in the line, not just in the sid field matched above.
  EXPECT_EQ(logged_[0].find(kSid), std::string::npos);
}

// A stored "true" or "false" wins over the configuration, and an unreadable value such as "junk"
// falls back to it. The rows share one store and nothing deletes a stored setting, so the nullptr
// rows have to come first.
TEST_F(SessionCookieTest, SecureSettingOverridesTheConfiguredDefault) {
  struct Case {
    bool configured;
    const char* setting;  // nullptr: not stored
    bool secure;
  } cases[] = {
      {false, nullptr, false}, {true, nullptr, true}, {true, "false", false},
      {false, "true", true},   {true, "junk", true},
  };
  for (const auto& tc : cases) {
    cfg_.server.cookie_secure = tc.configured;
    if (tc.setting) Put("site.cookie_secure", tc.setting);
    std::string set = SetCookieHeader(false);
    std::string clear = ClearCookieHeader();
    std::string label = std::string(tc.setting ? tc.setting : "unset") +
                        (tc.configured ? " / config on" : " / config off");
    EXPECT_EQ(set.find("; Secure") != std::string::npos, tc.secure) << label << ": " << set;
    // The clearing cookie is compared whole: the same name and path, with Max-Age=0 telling the
    // browser to drop it. Secure has to follow the same rule as when the cookie is set.
    EXPECT_EQ(clear,
              std::string("qrn_sid=; Path=/; Max-Age=0; HttpOnly") + (tc.secure ? "; Secure" : ""))
        << label;
  }
}

}  // namespace
}  // namespace lv::common
