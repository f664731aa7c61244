// User administration through the real route table: who may act on whom
// (one table of actor, target and action), what locking does to the row
// and the e-mail, the user search, and sessions ended at once in memory and
// in Redis.
#include <gtest/gtest.h>

#include "session/redis_client.h"
#include "session/redis_server.h"
#include "support/community.h"

namespace lv::admin {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// The helpers send real requests with the actor's session, so the role checks and the handlers are
// both covered.
class AdminTest : public ::lv::testing::CommunityFixture {
 protected:
  Reply SetStatus(const Account& op, std::int64_t target, const std::string& status) {
    return Do("PUT", "/api/admin/users/" + std::to_string(target) + "/status",
              json({{"status", status}}).dump(), {.sid = op.sid});
  }
  Reply Reset(const Account& op, std::int64_t target) {
    return Do("POST", "/api/admin/users/" + std::to_string(target) + "/reset-token", "",
              {.sid = op.sid});
  }
  // Asks an endpoint that needs a session instead of looking into the store, so the same check
  // works for sessions in memory and in Redis.
  bool SignedIn(const Account& who) {
    return Do("GET", "/api/level/info", "", {.sid = who.sid, .csrf = false}).status == 200;
  }
  // Gives an empty string when the query fails, so a comparison with a real status fails the test
  // instead of reading a missing row.
  std::string StatusOf(std::int64_t id) {
    auto row = db_.pool().ExecOne("SELECT status FROM users WHERE id = $1", db::Args(id));
    return row ? (*row)[0].c_str() : "";
  }
};

TEST_F(AdminTest, WhoMayActOnWhom) {
  // Administrators may act on members and moderators only.
  model::SetRoleTables({{"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}}, {},
                       {{"admin", {"user", "moderator"}}});
  // The expected status also picks the follow-up check: after 403 the target must still be signed
  // in, after 200 it must not. An owner may reset another owner, while an admin is refused against
  // a fellow admin.
  struct Case {
    const char* actor;
    const char* target;
    const char* action;  // a status, or "reset"
    int status;
  } cases[] = {
      {"admin", "user", "banned", 200},      {"admin", "moderator", "banned", 200},
      {"admin", "admin", "banned", 403},     {"admin", "owner", "banned", 403},
      {"admin", "user", "reset", 200},       {"admin", "admin", "reset", 403},
      {"admin", "user", "locked", 403},      {"owner", "admin", "banned", 200},
      {"owner", "user", "locked", 200},      {"owner", "owner", "reset", 200},
      {"admin", "user", "deleted", 403},     {"admin", "user", "nonsense", 403},
      {"moderator", "user", "banned", 403},  {"user", "user", "banned", 403},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.actor) + " -> " + c.target + ": " + c.action);
    Account actor = SignUp("actor" + std::to_string(n) + "@example.com", c.actor);
    // n goes up only here, after the actor has used it, so both accounts of a case share a number,
    // such as actor0 and target0, and no address repeats across cases.
    Account target = SignUp("target" + std::to_string(n++) + "@example.com", c.target);
    // "reset" is not a status but a route of its own; the other actions, "nonsense" included, are
    // sent as the status value.
    Reply r = std::string(c.action) == "reset" ? Reset(actor, target.id)
                                               : SetStatus(actor, target.id, c.action);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status == 403) {
      EXPECT_EQ(r.body["message"], "权限不足");
      EXPECT_TRUE(SignedIn(target));  // nothing changed
    } else {
      EXPECT_FALSE(SignedIn(target));  // every action ends the target's sessions
    }
  }
  // Acting on oneself is refused even for an owner, who in the table above may act on a different
  // owner.
  Account self = SignUp("self@example.com", "owner");
  EXPECT_EQ(SetStatus(self, self.id, "banned").status, 403);
  EXPECT_EQ(SetStatus(self, 999999, "banned").body["message"], "用户不存在");
  // A path id that is not a number and a status of the wrong JSON type each get their own message,
  // not the one for missing rights or a missing user.
  EXPECT_EQ(Do("PUT", "/api/admin/users/x/status", R"({"status":"banned"})", {.sid = self.sid})
                .body["message"],
            "无效的用户 ID");
  EXPECT_EQ(Do("PUT", "/api/admin/users/1/status", R"({"status":1})", {.sid = self.sid})
                .body["message"],
            "参数错误");
}

// The steps build on each other: "active" is answered as lifting a ban because the member was
// banned just before.
TEST_F(AdminTest, MessagesNameTheChange) {
  Account owner = SignUp("owner@example.com", "owner");
  Account member = SignUp("member@example.com");
  EXPECT_EQ(SetStatus(owner, member.id, "banned").body["message"], "封禁成功");
  EXPECT_EQ(SetStatus(owner, member.id, "active").body["message"], "解封成功");
  EXPECT_EQ(SetStatus(owner, member.id, "locked").body["message"], "已锁定成功");
  // The member is locked by now, so the row is soft-deleted, and the reset must still find it.
  EXPECT_EQ(Reset(owner, member.id).body["message"], "已强制下线");
}

TEST_F(AdminTest, LockingHidesTheAccountAndFreesItsAddressUntilUnlocked) {
  Account owner = SignUp("owner@example.com", "owner");
  Account member = SignUp("member@example.com");
  ASSERT_EQ(SetStatus(owner, member.id, "locked").status, 200);
  // Locking sets deleted_at besides the status; that is what takes the account out of the live
  // rows and releases its address.
  EXPECT_EQ(Number("SELECT count(*) FROM users WHERE id = $1 AND deleted_at IS NOT NULL",
                   db::Args(member.id)),
            1);
  Reply login = Do("POST", "/api/auth/login",
                   json({{"email", "member@example.com"}, {"password", ::lv::testing::kPassword}})
                       .dump(),
                   {.ip = "198.51.100.201"});
  // The reply is the one for a wrong address or password and does not reveal that the account is
  // locked.
  EXPECT_EQ(login.body["message"], "邮箱或密码错误");
  // The back-office search has to include soft-deleted rows, or nobody could find a locked account
  // to unlock it.
  Reply listed = Do("GET", "/api/admin/users?status=locked", "", {.sid = owner.sid, .csrf = false});
  ASSERT_EQ(listed.body["data"]["total"], 1);
  EXPECT_EQ(listed.body["data"]["users"][0]["id"], member.id);

  // The address is free again; unlocking now would give it two live rows.
  Reply joined = Do("POST", "/api/auth/register", RegisterBody("member@example.com"),
                    {.ip = "198.51.100.202"});
  ASSERT_EQ(joined.status, 200) << joined.text;
  const std::int64_t newcomer = joined.body["data"]["id"];
  // The conflict is answered with 409, and the row must stay locked as a whole, with no half-done
  // unlock.
  Reply unlock = SetStatus(owner, member.id, "active");
  EXPECT_EQ(unlock.status, 409);
  EXPECT_EQ(unlock.body["message"], "该邮箱已被其他用户注册，无法解锁");
  EXPECT_EQ(StatusOf(member.id), "locked");
  // Locking the newcomer frees the address once more, so the same unlock that failed above now
  // goes through and clears deleted_at.
  ASSERT_EQ(SetStatus(owner, newcomer, "locked").status, 200);
  ASSERT_EQ(SetStatus(owner, member.id, "active").status, 200);
  EXPECT_EQ(Number("SELECT count(*) FROM users WHERE id = $1 AND deleted_at IS NULL",
                   db::Args(member.id)),
            1);
}

// Five accounts exist, the searching owner included. "alice" matches two of them, adding the
// moderator role leaves one, and bob is the only banned one.
TEST_F(AdminTest, TheSearchFiltersByKeywordRoleAndStatus) {
  Account owner = SignUp("owner@example.com", "owner");
  SignUp("alice@example.com");
  SignUp("alice.mod@example.com", "moderator");
  SignUp("bob@example.com", "user", 10, "banned");
  SignUp("percent%@example.com");
  // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
  // returns an int.
  auto total = [&](const std::string& query) {
    Reply r = Do("GET", "/api/admin/users?" + query, "", {.sid = owner.sid, .csrf = false});
    EXPECT_EQ(r.status, 200) << query << r.text;
    return r.body["data"]["total"].get<int>();
  };
  EXPECT_EQ(total(""), 5);
  EXPECT_EQ(total("keyword=alice"), 2);
  EXPECT_EQ(total("keyword=alice&role=moderator"), 1);
  EXPECT_EQ(total("status=banned"), 1);
  // %25 decodes to "%". Taken as a LIKE wildcard it would match all five accounts instead of the
  // one with a percent sign in its address.
  EXPECT_EQ(total("keyword=%25"), 1);  // a literal "%", not a wildcard
  // Page 0 is answered as page 1, and an oversized page_size is accepted without an error.
  Reply page = Do("GET", "/api/admin/users?page_size=500&page=0", "",
                  {.sid = owner.sid, .csrf = false});
  EXPECT_EQ(page.body["data"]["page"], 1);
  EXPECT_EQ(page.body["data"]["users"].size(), 5u);
  // Searches the raw reply text, so the hash would be noticed at whatever depth of the JSON it
  // appeared.
  EXPECT_FALSE(page.text.find("password_hash") != std::string::npos);
}

TEST_F(AdminTest, TheDashboardCountsAndShowsTheSessionStore) {
  Account mod = SignUp("mod@example.com", "moderator");
  Publish(mod);
  ASSERT_EQ(Do("GET", "/admin/", "", {.sid = mod.sid}).status, 200);
  // The test renderer records each template name with its data; the last entry belongs to the
  // request just made.
  const auto& [name, data] = renderer_.calls.back();
  EXPECT_EQ(name, "admin/dashboard/index.html");
  EXPECT_EQ(data["TotalUsers"], 1);
  EXPECT_EQ(data["PostTotal"], 1);
  EXPECT_EQ(data["PostApproved"], 1);
  EXPECT_EQ(data["StoreType"], "memory");
  // A lower bound, since the moderator's own session must count but the exact number is not what
  // is tested.
  EXPECT_GE(data["ActiveSessions"].get<int>(), 1);
}

// Sessions kept in Redis end at once too.
class AdminRedisTest : public AdminTest {
 protected:
  // Order matters: the server must run before the client gets its options, and Redis must be
  // enabled and the client ready before the base SetUp runs. GTEST_SKIP returns from SetUp and
  // also skips the test body.
  void SetUp() override {
    if (!session::fixtures::RedisServer::Available()) GTEST_SKIP() << "redis-server is missing";
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<session::RedisClient>(server_.Options());
    cfg_.redis.enabled = true;
    AdminTest::SetUp();
  }
  // Lends the fixture a plain pointer; client_ keeps ownership.
  session::RedisClient* Redis() override { return client_.get(); }

  // Declared before client_, so the client is destroyed while the server object still exists.
  session::fixtures::RedisServer server_;
  std::unique_ptr<session::RedisClient> client_;
};

TEST_F(AdminRedisTest, AResetEndsSessionsKeptInRedis) {
  Account owner = SignUp("owner@example.com", "owner");
  Account member = SignUp("member@example.com");
  // Shows that the session worked before the reset; without this, the later refusal would prove
  // nothing.
  ASSERT_TRUE(SignedIn(member));
  ASSERT_EQ(Do("GET", "/admin/", "", {.sid = owner.sid}).status, 200);
  EXPECT_EQ(renderer_.calls.back().second["StoreType"], "redis");
  ASSERT_EQ(Reset(owner, member.id).status, 200);
  EXPECT_FALSE(SignedIn(member));
  // The member has no session left at this point, and the ban must succeed all the same.
  ASSERT_EQ(SetStatus(owner, member.id, "banned").status, 200);
  EXPECT_EQ(StatusOf(member.id), "banned");
}

}  // namespace
}  // namespace lv::admin
