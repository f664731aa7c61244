// Follows through the real route table over PostgreSQL: toggling, counters,
// notices, the lists' privacy switches, refusals, and racing toggles.
#include <gtest/gtest.h>

#include "support/community.h"

namespace lv::follows {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Sends follow requests as signed-in members, then checks the result twice: in the JSON reply and
// by reading the users, user_follows and notifications tables directly. SetUp gives the tests two
// members, fan_ and star_, with no follow between them. One POST both follows and unfollows, so a
// test has to keep track of how many times a pair was toggled to know its state. The last test
// sends such requests in parallel and compares the stored counters with the rows they summarise.
class FollowAPITest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    fan_ = SignUp("fan@example.com");
    star_ = SignUp("star@example.com");
  }
  // Toggles: an odd number of calls for the same pair leaves the follow on, an even number leaves
  // it off.
  Reply Follow(const Account& who, std::int64_t target) {
    return Do("POST", "/api/users/" + std::to_string(target) + "/follow", "", {.sid = who.sid});
  }
  // The column name is joined into the SQL because a placeholder can bind a value but not an
  // identifier, so pass literals here.
  std::int64_t Counter(const char* column, std::int64_t uid) {
    return Number(std::string("SELECT ") + column + " FROM users WHERE id = $1", db::Args(uid));
  }
  // The which argument is the last path segment, "followers" or "following". Leaving sid out reads
  // the list as a visitor without a session.
  Reply List(const std::string& which, std::int64_t uid, const std::string& sid = "") {
    return Do("GET", "/api/users/" + std::to_string(uid) + "/" + which, "",
              {.sid = sid, .csrf = false});
  }

  Account fan_, star_;
};

TEST_F(FollowAPITest, FollowAndTakeBackMoveBothCountersAndNotifyEachFollow) {
  Reply on = Follow(fan_, star_.id);
  ASSERT_EQ(on.status, 200) << on.text;
  EXPECT_EQ(on.body["data"]["is_following"], true);
  EXPECT_EQ(on.body["data"]["status"], json({{"i_follow", true}, {"they_follow", false}}));
  EXPECT_EQ(on.body["data"]["followers_count"], 1);
  EXPECT_EQ(Counter("following_count", fan_.id), 1);
  EXPECT_EQ(Counter("followers_count", star_.id), 1);

  Reply off = Follow(fan_, star_.id);
  EXPECT_EQ(off.body["data"]["is_following"], false);
  EXPECT_EQ(Counter("following_count", fan_.id), 0);
  EXPECT_EQ(Counter("followers_count", star_.id), 0);
  // Third toggle: the follow is on again, which the mutual status below needs, and star_ now has
  // two notices, from the first and third calls.
  ASSERT_EQ(Follow(fan_, star_.id).status, 200);

  Exec("UPDATE users SET username = '粉丝' WHERE id = $1", db::Args(fan_.id));
  ASSERT_EQ(Follow(star_, fan_.id).status, 200);
  // The status is told from the viewer's side: i_follow is fan_ to star_, they_follow the reverse.
  // Without a session both are false, although the pair follow each other.
  Reply status = Do("GET", "/api/users/" + std::to_string(star_.id) + "/follow-status", "",
                    {.sid = fan_.sid, .csrf = false});
  EXPECT_EQ(status.body["data"], json({{"i_follow", true}, {"they_follow", true}}));
  Reply anonymous =
      Do("GET", "/api/users/" + std::to_string(star_.id) + "/follow-status", "", {.csrf = false});
  EXPECT_EQ(anonymous.body["data"], json({{"i_follow", false}, {"they_follow", false}}));

  // One notice per new follow, naming the follower; related to the follower.
  EXPECT_EQ(
      Number("SELECT count(*) FROM notifications WHERE user_id = $1 AND notify_type = 'follow'",
             db::Args(star_.id)),
      2);
  auto row = db_.pool().ExecOne("SELECT content, related_id FROM notifications WHERE user_id = $1",
                                db::Args(fan_.id));
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[1].as<std::int64_t>(), star_.id);
  Exec("DELETE FROM notifications");
  // With an empty username the notice falls back to 一位用户. star_ already follows fan_, so the first
  // toggle below removes the follow without a notice and the second writes the one counted.
  Exec("UPDATE users SET username = '' WHERE id = $1", db::Args(star_.id));
  ASSERT_EQ(Follow(star_, fan_.id).status, 200);  // off
  ASSERT_EQ(Follow(star_, fan_.id).status, 200);  // on again
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE content = '一位用户 关注了你'"), 1);
}

TEST_F(FollowAPITest, RefusalsChangeNothing) {
  auto gone = SignUp("gone@example.com");
  // The row stays and just gets a deletion time; following this member must be answered like an id
  // that was never used.
  Exec("UPDATE users SET deleted_at = now() WHERE id = $1", db::Args(gone.id));
  struct Case {
    std::string target;
    int status;
    std::string message;
  } cases[] = {
      {std::to_string(fan_.id), 400, "不能关注自己"},
      {"abc", 400, "无效的用户ID"},
      {"%20", 400, "无效的用户ID"},
      {"99999999", 404, "用户不存在"},
      {std::to_string(gone.id), 404, "用户不存在"},
  };
  for (const auto& c : cases) {
    Reply r = Do("POST", "/api/users/" + c.target + "/follow", "", {.sid = fan_.sid});
    EXPECT_EQ(r.status, c.status) << c.target << " " << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.target;
  }
  // Checked after all five refusals, so a row or counter change left by one of them would show
  // here.
  EXPECT_EQ(Number("SELECT count(*) FROM user_follows"), 0);
  EXPECT_EQ(Counter("following_count", fan_.id), 0);
  EXPECT_EQ(Do("GET", "/api/users/abc/followers", "", {.csrf = false}).body["message"],
            "无效的用户ID");
}

TEST_F(FollowAPITest, ListsObeyTheirOwnPrivacySwitch) {
  auto other = SignUp("other@example.com");
  Exec("UPDATE users SET username = '其他', bio = '签名' WHERE id = $1", db::Args(other.id));
  ASSERT_EQ(Follow(fan_, star_.id).status, 200);
  ASSERT_EQ(Follow(other, star_.id).status, 200);
  // star_ now has two followers but follows one member; the different totals let the loop below
  // tell the two lists apart.
  ASSERT_EQ(Follow(star_, other.id).status, 200);

  Reply open = List("followers", star_.id);
  ASSERT_EQ(open.status, 200);
  EXPECT_EQ(open.body["data"]["total"], 2);
  EXPECT_EQ(open.body["data"]["items"][0]["follower_username"], "其他");  // newest first
  EXPECT_EQ(open.body["data"]["items"][0]["follower_bio"], "签名");
  EXPECT_EQ(List("following", star_.id).body["data"]["items"][0]["followee_username"], "其他");

  struct Case {
    bool followers_public;
    bool following_public;
  } cases[] = {{false, true}, {true, false}, {false, false}};
  // Both columns are written in each round, so nothing carries over from the round before. The two
  // mixed pairs would catch a list that obeys the other list's switch.
  for (const auto& c : cases) {
    Exec("UPDATE users SET follower_list_public = $1, follow_list_public = $2 WHERE id = $3",
         db::Args(c.followers_public, c.following_public, star_.id));
    for (const char* which : {"followers", "following"}) {
      bool open_list = std::string(which) == "followers" ? c.followers_public : c.following_public;
      const json data = List(which, star_.id).body["data"];
      EXPECT_EQ(data["list_public"], open_list) << which;
      EXPECT_EQ(data["accessible"], open_list) << which;
      // A closed list sends no items but still tells its total: with followers closed, items is
      // empty while total stays 2.
      EXPECT_EQ(data["items"].size(), open_list ? data["total"].get<std::size_t>() : 0u) << which;
      EXPECT_EQ(data["total"], std::string(which) == "followers" ? 2 : 1) << which;
      // The member always sees both.
      const json own = List(which, star_.id, star_.sid).body["data"];
      EXPECT_EQ(own["accessible"], true);
      EXPECT_EQ(own["items"].size(), own["total"].get<std::size_t>());
    }
  }
}

TEST_F(FollowAPITest, RacingTogglesKeepCountersEqualToRows) {
  constexpr int kFans = 6;
  // Filled before the threads start, which then just read it, one index per thread.
  std::vector<Account> fans;
  for (int i = 0; i < kFans; ++i) fans.push_back(SignUp("f" + std::to_string(i) + "@example.com"));
  // Six different members raise the same counter at once; an update lost between two of them would
  // leave it below 6.
  AtOnce(kFans, [&](int i) { EXPECT_EQ(Follow(fans[i], star_.id).status, 200); });
  EXPECT_EQ(Counter("followers_count", star_.id), kFans);

  // Double clicks on follow and unfollow.
  for (int round = 0; round < 3; ++round) {
    // Three toggles per round flip the state: off to on, on to off, off to on. Nine in all end
    // with fan_ following.
    AtOnce(3, [&](int) { EXPECT_EQ(Follow(fan_, star_.id).status, 200); });
  }
  // Counting the rows afresh tests the counters against the follows actually stored rather than
  // against a number fixed in the test.
  std::int64_t rows =
      Number("SELECT count(*) FROM user_follows WHERE followee_id = $1", db::Args(star_.id));
  EXPECT_EQ(Counter("followers_count", star_.id), rows);
  EXPECT_EQ(Counter("following_count", fan_.id),
            Number("SELECT count(*) FROM user_follows WHERE follower_id = $1", db::Args(fan_.id)));
  // Turning a follow on writes a notice, turning it off does not: the rounds add 2, 1 and 2, which
  // makes 5 on top of the six fans.
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE user_id = $1", db::Args(star_.id)),
            kFans + 5);  // the rounds' clicks run in turn: on-off-on, off-on-off, on-off-on
}

}  // namespace
}  // namespace lv::follows
