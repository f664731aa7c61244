// Account settings through the real route table: the settings pages, the
// login sessions (named by handles, never by session ids) and the
// notification switches.
#include <gtest/gtest.h>

#include "session/session.h"
#include "support/community.h"

namespace lv::settings {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Every test starts with one member signed in on two devices: member_.sid is the one making
// requests, other_device_ the one acted upon. Tests know the raw session ids and turn them into
// handles through HandleOf, while the routes under test take and return handles.
class SettingsTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    member_ = SignUp("member@example.com");
    // A second device of the same member.
    Reply login = Do("POST", "/api/auth/login",
                     json({{"email", "member@example.com"}, {"password", ::lv::testing::kPassword}})
                         .dump(),
                     {.ip = "198.51.100.9"});
    // Kept as a raw session id, so a test can make requests as this device and see whether it is
    // still signed in.
    other_device_ = SidOf(login);
  }
  // Asks as the member's current device, so it also serves as a probe: once that session has ended
  // it answers 401.
  Reply Sessions() {
    return Do("GET", "/api/settings/sessions", "", {.sid = member_.sid, .csrf = false});
  }
  std::string HandleOf(const std::string& sid) { return session::SessionHandle(sid); }

  Account member_;
  std::string other_device_;
};

TEST_F(SettingsTest, SessionsAreListedAndEndedByHandle) {
  Reply list = Sessions();
  ASSERT_EQ(list.status, 200) << list.text;
  const json& sessions = list.body["data"]["sessions"];
  ASSERT_EQ(sessions.size(), 3u);  // registering signs in too
  // A handle has 16 characters and equals neither raw id. The current mark must be true for the
  // caller's own handle and false for the rest, which the comparison on the right works out for
  // each entry.
  for (const auto& s : sessions) {
    EXPECT_EQ(s["id"].get<std::string>().size(), 16u);
    EXPECT_NE(s["id"], member_.sid);
    EXPECT_NE(s["id"], other_device_);
    EXPECT_EQ(s["is_current"], s["id"] == HandleOf(member_.sid));
  }
  // Searches the whole answer as text, so an id in a field the loop does not look at would be
  // caught too.
  EXPECT_EQ(list.text.find(other_device_), std::string::npos);  // no session id in the answer

  std::string remark_path = "/api/settings/sessions/" + HandleOf(other_device_) + "/remark";
  // The character takes three bytes in UTF-8, so 32 of them are 96 bytes. Accepting these and
  // refusing one more shows that the limit counts characters, not bytes.
  std::string thirty_two;
  for (int i = 0; i < 32; ++i) thirty_two += "机";
  EXPECT_EQ(Do("PUT", remark_path, json({{"remark", thirty_two}}).dump(), {.sid = member_.sid})
                .body["message"],
            "备注已更新");
  Reply too_long =
      Do("PUT", remark_path, json({{"remark", thirty_two + "机"}}).dump(), {.sid = member_.sid});
  EXPECT_EQ(too_long.status, 400);
  EXPECT_EQ(too_long.body["message"], "备注不能超过 32 个字符");
  EXPECT_EQ(Do("PUT", remark_path, R"({"remark": 5})", {.sid = member_.sid}).body["message"],
            "请检查输入");
  // Stays false if the device is missing from the list as well as if its remark differs. It also
  // shows that the two refused updates did not replace the accepted remark.
  bool found = false;
  Reply after = Sessions();
  for (const auto& s : after.body["data"]["sessions"]) {
    if (s["id"] == HandleOf(other_device_)) found = s["remark"] == thirty_two;
  }
  EXPECT_TRUE(found);

  // Another member cannot touch these devices.
  auto stranger = SignUp("stranger@example.com");
  // The handle is a real one but belongs to someone else's session, so for the stranger there is
  // nothing to end.
  EXPECT_EQ(Do("DELETE", "/api/settings/sessions/" + HandleOf(other_device_), "",
               {.sid = stranger.sid})
                .status,
            404);
  EXPECT_EQ(Do("PUT", remark_path, R"({"remark": "x"})", {.sid = stranger.sid}).status, 200);

  // Ending the session that makes the request is refused here, and the message points to signing
  // out instead.
  Reply own = Do("DELETE", "/api/settings/sessions/" + HandleOf(member_.sid), "", {.sid = member_.sid});
  EXPECT_EQ(own.status, 400);
  EXPECT_EQ(own.body["message"], "不能踢出当前设备，请使用退出登录");
  // This handle has the right length but matches no session, so the lookup refuses it and not the
  // format.
  EXPECT_EQ(Do("DELETE", "/api/settings/sessions/0123456789abcdef", "", {.sid = member_.sid})
                .body["message"],
            "会话不存在");
  Reply ended = Do("DELETE", "/api/settings/sessions/" + HandleOf(other_device_), "", {.sid = member_.sid});
  EXPECT_EQ(ended.body["message"], "已踢出该设备");
  // The session is really gone and not just hidden from the list: its id no longer opens a route
  // that needs a login. Of the three sessions two remain.
  EXPECT_EQ(Do("GET", "/api/level/info", "", {.sid = other_device_, .csrf = false}).status, 401);
  EXPECT_EQ(Sessions().body["data"]["sessions"].size(), 2u);
}

TEST_F(SettingsTest, EndingEveryOtherDeviceKeepsThisOne) {
  // The request names no device, so the one to keep comes from the session that sends it. The next
  // two checks try both sides, the ended device and the kept one.
  Reply r = Do("POST", "/api/settings/sessions/destroy-others", "", {.sid = member_.sid});
  EXPECT_EQ(r.body["message"], "已踢出所有其他设备");
  EXPECT_EQ(Do("GET", "/api/level/info", "", {.sid = other_device_, .csrf = false}).status, 401);
  EXPECT_EQ(Do("GET", "/api/level/info", "", {.sid = member_.sid, .csrf = false}).status, 200);

  ASSERT_EQ(Do("GET", "/settings/sessions", "", {.sid = member_.sid}).status, 200);
  const json& page = renderer_.calls.back().second;
  EXPECT_EQ(renderer_.calls.back().first, "settings/sessions.html");
  // The session opened by registering ended along with the second device, which leaves one entry.
  ASSERT_EQ(page["Sessions"].size(), 1u);
  EXPECT_EQ(page["Sessions"][0]["IsCurrent"], true);
  // Despite its name the field carries the handle, so the page data does not expose the session id
  // either.
  EXPECT_EQ(page["CurrentSID"], HandleOf(member_.sid));
  EXPECT_EQ(page["Sessions"][0]["DeviceInfo"]["Device"], "Desktop");
  EXPECT_GT(page["Sessions"][0]["TTLMinutes"].get<int>(), 0);

  // The member is signed in, so the 404 is about the unknown tab. Without a session a page
  // redirects, where the API routes answer 401.
  Reply unknown = Do("GET", "/settings/nonsense", "", {.sid = member_.sid});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.text, "页面不存在");
  EXPECT_EQ(Do("GET", "/settings/notify", "", {.csrf = false}).status, 302);
}

TEST_F(SettingsTest, NotificationSwitches) {
  Reply defaults = Do("GET", "/api/settings/notify-prefs", "", {.sid = member_.sid, .csrf = false});
  // The member has changed nothing yet, and all four switches read as on.
  EXPECT_EQ(defaults.body["data"], json({{"comment", true}, {"comment_reply", true},
                                         {"follow", true}, {"like_aggregated", true}}));
  Reply off = Do("PUT", "/api/settings/notify-prefs", R"({"key": "follow", "enabled": false})",
                 {.sid = member_.sid});
  EXPECT_EQ(off.body["message"], "通知偏好已更新");
  // Compares the whole stored value: changing one switch writes all four, with the other three
  // still on.
  EXPECT_EQ(Number("SELECT count(*) FROM users WHERE id = $1 AND notify_prefs = "
                   "'{\"comment\":true,\"comment_reply\":true,\"follow\":false,\"like_aggregated\":true}'",
                   db::Args(member_.id)),
            1);
  // In turn: a key that is not one of the four switches, a missing value, a string where a boolean
  // belongs, and a body that is not an object.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {{R"({"key": "mention", "enabled": false})", "无效的通知类型"},
               {R"({"key": "follow"})", "参数错误"},
               {R"({"key": "follow", "enabled": "no"})", "参数错误"},
               {"[]", "参数错误"}};
  for (const auto& c : cases) {
    Reply r = Do("PUT", "/api/settings/notify-prefs", c.body, {.sid = member_.sid});
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.body["message"], c.message) << c.body;
  }
}

TEST_F(SettingsTest, PasswordChangeEndsEverySessionAndRefusesWhatThePolicyRefuses) {
  // Every attempt uses the member's first session, so a refused change must leave that session
  // alive or the next attempt would fail for the wrong reason.
  auto change = [&](const std::string& current, const std::string& next) {
    return Do("PUT", "/api/settings/password",
              json({{"current_password", current}, {"new_password", next}}).dump(),
              {.sid = member_.sid});
  };
  // The new password here is the one accepted later, so the wrong current password is what causes
  // the refusal.
  Reply wrong = change("Wrong123x", "Nn7vQ2rLm");
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.body["message"], "当前密码错误");
  // Eight letters meet the length but lack a capital and a digit, which brings the policy message.
  // The five-letter one below gets the general input message instead.
  Reply weak = change(::lv::testing::kPassword, "abcdefgh");
  EXPECT_EQ(weak.status, 400);
  EXPECT_EQ(weak.body["message"], "密码需至少 8 位，且包含大写字母、小写字母和数字");
  EXPECT_EQ(change(::lv::testing::kPassword, "short").body["message"], "请检查输入");

  Reply ok = change(::lv::testing::kPassword, "Nn7vQ2rLm");
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "密码已修改，请重新登录");
  // Both devices, this one too, are signed out.
  for (const std::string& sid : {member_.sid, other_device_}) {
    EXPECT_EQ(Do("GET", "/api/settings/sessions", "", {.sid = sid, .csrf = false}).status, 401);
  }
  // The new password works at once, and signing in again is the way back after every session has
  // ended.
  EXPECT_EQ(Do("POST", "/api/auth/login",
               json({{"email", "member@example.com"}, {"password", "Nn7vQ2rLm"}}).dump(),
               {.ip = "198.51.100.77"})
                .status,
            200);
}

TEST_F(SettingsTest, SelfDeletionSignsOutAndTheOwnerMustHandOverFirst) {
  auto owner = SignUp("owner@example.com", "owner");
  // The password is correct, so the owner's role alone leads to the refusal.
  Reply refused = Do("POST", "/api/settings/delete-account",
                     json({{"password", ::lv::testing::kPassword}}).dump(), {.sid = owner.sid});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["message"], "站长不可自主注销，请先转让站长权限");

  // Refused for the password, and the account must stay usable, because the next request deletes
  // it through the same session.
  Reply wrong = Do("POST", "/api/settings/delete-account", json({{"password", "Nope1234x"}}).dump(),
                   {.sid = member_.sid});
  EXPECT_EQ(wrong.status, 403);
  Reply ok = Do("POST", "/api/settings/delete-account",
                json({{"password", ::lv::testing::kPassword}, {"reason", "暂时离开"}}).dump(),
                {.sid = member_.sid});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "账号已注销，7 天内重新登录即可撤销注销");
  // The row is marked as deleted with its reason, while deleted_at stays null: the account can
  // still be restored during the days named in the message.
  EXPECT_EQ(Number("SELECT count(*) FROM users WHERE email = 'member@example.com' AND "
                   "status = 'deleted' AND delete_reason = '暂时离开' AND deleted_at IS NULL"),
            1);
  EXPECT_EQ(Sessions().status, 401);
  // Logging in again offers the restore.
  Reply login = Do("POST", "/api/auth/login",
                   json({{"email", "member@example.com"}, {"password", ::lv::testing::kPassword}})
                       .dump(),
                   {.ip = "198.51.100.78"});
  // The password is right, yet no session cookie is issued. The answer speaks of a restore
  // instead, so logging in does not by itself bring the account back.
  EXPECT_TRUE(login.sid_cookie.empty()) << login.text;
  EXPECT_NE(login.text.find("restore"), std::string::npos) << login.text;
}

TEST_F(SettingsTest, ProfileAndAccountTabsCarryTheReviewState) {
  // Review is switched on before the profile is saved, so the new bio goes into the queue instead
  // of straight onto the profile.
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  ASSERT_TRUE(settings_->SetBool("audit.bio_audit", true));
  ASSERT_EQ(Do("PUT", "/api/settings/profile", json({{"username", ""}, {"bio", "新签名"}}).dump(),
               {.sid = member_.sid})
                .status,
            200);
  // Both tabs must show the same state. Only the bio is pending, although the save also sent an
  // empty username, and no rename counts as completed.
  for (const char* tab : {"profile", "account"}) {
    Reply page = Do("GET", std::string("/settings/") + tab, "", {.sid = member_.sid});
    ASSERT_EQ(page.status, 200) << tab;
    ASSERT_FALSE(renderer_.calls.empty());
    const auto& [name, data] = renderer_.calls.back();
    EXPECT_EQ(name, std::string("settings/") + tab + ".html");
    EXPECT_EQ(data["PendingTypes"], json({"bio"}));
    EXPECT_EQ(data["ShouldAudit"], true);
    EXPECT_EQ(data["HasCompletedRename"], false);
  }
}

}  // namespace
}  // namespace lv::settings
