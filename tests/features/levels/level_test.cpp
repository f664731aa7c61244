// Levels over PostgreSQL: the check-in per China calendar day (with a manual
// clock across midnight), its energy and experience in one transaction,
// tasks once only, level-up notices, and the check-in route and guard.
#include <gtest/gtest.h>

#include "features/energy/energy_repo.h"
#include "features/energy/energy_service.h"
#include "features/levels/level_repo.h"
#include "features/levels/level_service.h"
#include "features/notifications/notification_repo.h"
#include "features/notifications/notification_service.h"
#include "support/community.h"

namespace lv::levels {
namespace {

using ::lv::testing::Reply;

// Calls the level service directly with a clock the tests move by hand, then reads experience,
// energy, logs and notices back with SQL. The service and its collaborators are built here on the
// fixture's pool, and SetUp joins the level and energy services, which need each other. The last
// test goes through the routes instead, where the check-in happens in the request guard before the
// handler answers.
class LevelTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    // The energy service takes levels_ in its constructor, so the link back can be set only once
    // both exist. It has to come before any CheckIn that should pay energy.
    levels_.SetCheckInReward(&energy_);
  }
  std::int64_t NewMember(const std::string& email, std::int64_t exp) {
    return SignUp(email, "user", exp).id;
  }
  std::int64_t Exp(std::int64_t uid) {
    return Number("SELECT exp FROM users WHERE id = $1", db::Args(uid));
  }
  std::int64_t Energy(std::int64_t uid) {
    return Number("SELECT energy FROM users WHERE id = $1", db::Args(uid));
  }
  // Ordered by id, so back() gives the notice written last.
  std::vector<std::string> LevelNotices(std::int64_t uid) {
    auto rows = db_.pool().Exec(
        "SELECT content FROM notifications WHERE user_id = $1 AND notify_type = 'level_up' "
        "ORDER BY id",
        db::Args(uid));
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r[0].c_str());
    return out;
  }

  // 2026-12-15 15:59:30 UTC is 23:59:30 in China.
  ManualClock clock_{TimePoint(std::chrono::seconds(1'797'350'370))};
  // Members are constructed in the order they are declared, and the services below are built from
  // the ones above: keep repo_ and notices_ before levels_, and levels_ before energy_. The level
  // and energy services are given the same clock_, so one Advance moves the day for both.
  LevelRepo repo_{db_.pool()};
  notifications::NotificationRepo notices_repo_{db_.pool()};
  notifications::NotificationService notices_{db_.pool(), notices_repo_};
  LevelService levels_{db_.pool(), repo_, &notices_, clock_};
  energy::EnergyRepo energy_repo_{db_.pool()};
  energy::FundRepo fund_{db_.pool()};
  energy::EnergyService energy_{db_.pool(), energy_repo_, fund_, levels_, clock_};
};

TEST_F(LevelTest, CheckInOncePerChinaDayWithItsEnergyAndExperience) {
  std::int64_t newbie = NewMember("newbie@example.com", 0);
  // A refused check-in is still a successful result, with checked_in false, so test the field and
  // not just the result.
  auto none = levels_.CheckIn(newbie);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->checked_in);  // level 0 cannot check in
  EXPECT_EQ(Number("SELECT count(*) FROM user_check_ins"), 0);

  std::int64_t member = NewMember("member@example.com", 10);
  auto first = levels_.CheckIn(member);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->checked_in);
  // 10 + 5 for the check-in. Energy is counted in tenths: the 10 below is what the log text calls
  // +1.0.
  EXPECT_EQ(first->exp, 15);
  EXPECT_EQ(first->energy, 10);
  EXPECT_FALSE(levels_.CheckIn(member)->checked_in);
  EXPECT_EQ(Exp(member), 15);

  // Midnight in China is 16:00 UTC: a new day, a second check-in.
  clock_.Advance(std::chrono::seconds(29));
  // 23:59:30 plus 29 seconds is 23:59:59, still the old day. Two more seconds give 00:00:01 of the
  // next.
  EXPECT_FALSE(levels_.CheckIn(member)->checked_in);
  clock_.Advance(std::chrono::seconds(2));
  EXPECT_TRUE(levels_.CheckIn(member)->checked_in);
  EXPECT_EQ(Number("SELECT count(*) FROM user_check_ins WHERE user_id = $1", db::Args(member)), 2);
  EXPECT_EQ(Energy(member), 20);
  EXPECT_EQ(Number("SELECT count(*) FROM energy_logs WHERE user_id = $1 AND type = 'sign_in' "
                   "AND description = '每日签到 +1.0 域能' AND amount = 10",
                   db::Args(member)),
            2);
  EXPECT_TRUE(levels_.GetLevel(member)->checked_in);
}

TEST_F(LevelTest, ConcurrentCheckInsOfOneMemberPayOnce) {
  // 196 + 5 = 201 crosses the 200 needed for level 2, so the one payment also brings one notice. A
  // second payment would show as 206.
  std::int64_t member = NewMember("member@example.com", 196);
  // All eight calls must succeed: those that lose the race report no check-in rather than an
  // error.
  AtOnce(8, [&](int) { EXPECT_TRUE(levels_.CheckIn(member)); });
  EXPECT_EQ(Number("SELECT count(*) FROM user_check_ins"), 1);
  EXPECT_EQ(Exp(member), 201);
  EXPECT_EQ(Energy(member), 10);
  EXPECT_EQ(Number("SELECT count(*) FROM energy_logs"), 1);
  EXPECT_EQ(LevelNotices(member), std::vector<std::string>{"恭喜您！您的等级已提升至 Lv2"});
}

TEST_F(LevelTest, TasksPayOnceAndLevelsFollowTheTable) {
  std::int64_t member = NewMember("member@example.com", 0);
  auto first = levels_.CompleteTask(member, kTaskBio);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->exp, 10);
  EXPECT_TRUE(first->level_up);
  // Repeating a task is no error: it returns the unchanged total with level_up false.
  auto again = levels_.CompleteTask(member, kTaskBio);
  EXPECT_EQ(again->exp, 10);
  EXPECT_FALSE(again->level_up);
  EXPECT_TRUE(levels_.HasCompletedTask(member, kTaskBio).value());
  EXPECT_FALSE(levels_.HasCompletedTask(member, kTaskAvatar).value());
  EXPECT_EQ(LevelNotices(member), std::vector<std::string>{"恭喜您！您的等级已提升至 Lv1"});

  // One notice naming the final level of a jump.
  EXPECT_TRUE(levels_.AddExp(member, 5000)->level_up);
  EXPECT_EQ(LevelNotices(member).back(), "恭喜您！您的等级已提升至 Lv4");
  // Adding nothing returns the current total, 10 + 5000.
  EXPECT_EQ(levels_.AddExp(member, 0)->exp, 5010);

  struct Case {
    std::int64_t exp;
    int level;
  } cases[] = {{0, 0}, {1, 1}, {199, 1}, {200, 2}, {1499, 2}, {28799, 5}, {28800, 6}, {99999, 6}};
  for (const auto& c : cases) {
    // Writing exp alone is enough to change the answer: GetLevel works the level out from the
    // experience.
    Exec("UPDATE users SET exp = $1 WHERE id = $2", db::Args(c.exp, member));
    EXPECT_EQ(levels_.GetLevel(member)->level, c.level) << c.exp;
  }
}

TEST_F(LevelTest, TheGuardChecksInAndTheRouteSaysSo) {
  auto newbie = SignUp("newbie@example.com", "user", 0);
  Reply zero = Do("POST", "/api/level/checkin", "", {.sid = newbie.sid});
  ASSERT_EQ(zero.status, 200) << zero.text;
  EXPECT_EQ(zero.body["data"],
            nlohmann::json({{"checked_in", false}, {"exp", 0}, {"level", 0}, {"level_up", false}}));

  auto member = SignUp("member@example.com", "user", 10);
  Reply first = Do("POST", "/api/level/checkin", "", {.sid = member.sid});
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["data"]["checked_in"], true);  // by the guard of this request
  EXPECT_EQ(first.body["data"]["exp"], 15);
  // In this reply checked_in means "by this request", so it is false the second time; in the info
  // reply below it means "today" and stays true.
  Reply second = Do("POST", "/api/level/checkin", "", {.sid = member.sid});
  EXPECT_EQ(second.body["data"]["checked_in"], false);
  Reply info = Do("GET", "/api/level/info", "", {.sid = member.sid, .csrf = false});
  EXPECT_EQ(info.body["data"], nlohmann::json({{"level", 1}, {"exp", 15}, {"checked_in", true}}));

  // A page shows the balance the check-in read.
  ASSERT_EQ(Do("GET", "/settings/energy", "", {.sid = member.sid}).status, 200);
  // The last recorded render holds the data given to the page: 10 is the energy paid by the first
  // request's check-in.
  EXPECT_EQ(renderer_.calls.back().second["Energy"], 10);
  EXPECT_EQ(renderer_.calls.back().second["Level"], 1);

  // Banned members are not checked in.
  auto banned = SignUp("banned@example.com", "user", 10, "banned");
  // The request itself succeeds, so the missing row comes from the skipped check-in and not from a
  // refused request.
  ASSERT_EQ(Do("GET", "/api/level/info", "", {.sid = banned.sid, .csrf = false}).status, 200);
  EXPECT_EQ(Number("SELECT count(*) FROM user_check_ins WHERE user_id = $1", db::Args(banned.id)),
            0);
}

}  // namespace
}  // namespace lv::levels
