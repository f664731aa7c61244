// Energy through the real route table over PostgreSQL: energising with its
// ledger rows, caps and refusals, the deletion and rename charges, staff
// adjustments in both modes, and the ledgers adding up under 200
// concurrent requests.
#include <absl/time/time.h>
#include <gtest/gtest.h>

#include "base/local_time.h"
#include "features/energy/energy_errors.h"
#include "features/energy/energy_repo.h"
#include "features/energy/energy_service.h"
#include "features/levels/level_repo.h"
#include "features/levels/level_service.h"
#include "support/community.h"

namespace lv::energy {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Sends energy requests through the fixture's Do, or calls EnergyService itself for renames, and
// compares balances, ledger rows and answers. Amounts are whole tenths: 10 is shown as 1.0.
// Energize moves energy from a member to a post's author and to the community fund, and Adjust in
// its default mode moves it between the fund and members. Energy, Fund and PostTotal read the
// stored balances, while Ledger and FundLedger read the rows that should explain them. SetEnergy
// and SetFund change balances without a ledger row, so they have to come before any snapshot that
// the ledgers are added up against.
class EnergyAPITest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = Member("author@example.com");
    giver_ = Member("giver@example.com");
    post_ = Publish(author_);
    SetEnergy(giver_.id, 100);
  }
  // A member already checked in today, so that the automatic check-in of
  // their requests moves nothing these tests look at.
  Account Member(const std::string& email, const std::string& role = "user") {
    Account a = SignUp(email, role);
    // The row is what marks the member as checked in. Its day comes from ChinaZone() and not from
    // the database's current date, because the two can differ for part of the day when the
    // database runs in another zone.
    Exec(
        "INSERT INTO user_check_ins (user_id, date, created_at, updated_at) VALUES ($1, $2::date, "
        "now(), now())",
        db::Args(a.id,
                 CalendarDay(absl::FromChrono(std::chrono::system_clock::now()), ChinaZone())));
    return a;
  }
  void SetEnergy(std::int64_t uid, std::int64_t tenths) {
    Exec("UPDATE users SET energy = $1 WHERE id = $2", db::Args(tenths, uid));
  }
  void SetFund(std::int64_t tenths) {
    Exec("UPDATE community_funds SET balance = $1 WHERE id = 1", db::Args(tenths));
  }
  std::int64_t Energy(std::int64_t uid) {
    return Number("SELECT energy FROM users WHERE id = $1", db::Args(uid));
  }
  std::int64_t Fund() { return Number("SELECT balance FROM community_funds WHERE id = 1"); }
  std::int64_t PostTotal(std::int64_t post) {
    return Number("SELECT total_energy_received FROM posts WHERE id = $1", db::Args(post));
  }
  Reply Energize(const Account& who, std::int64_t post, const json& amount) {
    return Do("POST", "/api/energy/energize", json({{"post_id", post}, {"amount", amount}}).dump(),
              {.sid = who.sid});
  }
  Reply Adjust(const Account& who, const json& body) {
    return Do("POST", "/api/admin/energy/adjust", body.dump(), {.sid = who.sid});
  }
  // "amount|type|related_type|related_id|description" of the ledger rows of
  // `uid`, oldest first.
  std::vector<std::string> Ledger(std::int64_t uid) {
    // An empty related_type shows as two bars in a row, as in "10|admin_adjust||0|活动奖励". In SQL
    // one NULL column would turn the whole text into NULL, so a full match also shows that no
    // column was left NULL.
    auto rows = db_.pool().Exec(
        "SELECT amount || '|' || type || '|' || related_type || '|' || related_id || '|' || "
        "description FROM energy_logs WHERE user_id = $1 ORDER BY id",
        db::Args(uid));
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r[0].c_str());
    return out;
  }
  std::vector<std::string> FundLedger() {
    auto rows = db_.pool().Exec(
        "SELECT amount || '|' || type || '|' || related_type || '|' || related_id || '|' || "
        "description FROM fund_logs ORDER BY id");
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r[0].c_str());
    return out;
  }

  Account author_, giver_;
  std::int64_t post_ = 0;
};

TEST_F(EnergyAPITest, EnergisingMovesEveryBalanceWithItsLedgerRows) {
  std::string p = std::to_string(post_);
  Reply r = Energize(giver_, post_, 10);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"], json({{"exp_gained", 10},
                                  {"actual_amount", 10},
                                  {"truncated", false},
                                  {"message", "赋能成功！+10 经验"}}));
  // The 10 tenths paid are split with nothing lost: 1 goes to the author and 9 to the fund. The
  // post's total counts the full 10.
  EXPECT_EQ(Energy(giver_.id), 90);
  EXPECT_EQ(Energy(author_.id), 1);
  EXPECT_EQ(Fund(), 9);
  EXPECT_EQ(PostTotal(post_), 10);
  EXPECT_EQ(Ledger(giver_.id),
            std::vector<std::string>{"-10|energize|post|" + p + "|给文章 " + p + " 赋能 1.0 域能"});
  EXPECT_EQ(Ledger(author_.id),
            std::vector<std::string>{"1|energized|post|" + p + "|文章 " + p + " 被赋能 +0.1 域能"});
  EXPECT_EQ(FundLedger(),
            std::vector<std::string>{"9|energize_tax|post|" + p + "|赋能文章 #" + p +
                                     " 税收 0.9 域能，赋能者 uid=" + std::to_string(giver_.id)});
  EXPECT_EQ(Number("SELECT exp FROM users WHERE id = $1", db::Args(giver_.id)), 20);

  // The second asks 20 and pays what the cap leaves; the third is refused.
  Reply rest = Energize(giver_, post_, 20);
  // A member can put 20 tenths into one post. 10 are already there, so of the 20 asked only 10 are
  // taken; then nothing is left, and the next request gets 400 instead of a transfer of 0.
  EXPECT_EQ(rest.body["data"]["actual_amount"], 10);
  EXPECT_EQ(rest.body["data"]["truncated"], true);
  EXPECT_EQ(rest.body["data"]["message"], "单篇额度已满，实际赋能部分额度，+10 经验");
  Reply full = Energize(giver_, post_, 10);
  EXPECT_EQ(full.status, 400);
  EXPECT_EQ(full.body["message"], "对该文章赋能已达上限");

  Reply info = Do("GET", "/api/energy/info?post_id=" + p, "", {.sid = giver_.sid, .csrf = false});
  EXPECT_EQ(info.body["data"], json({{"energy", 80},
                                     {"energy_display", 8.0},
                                     {"daily_energize_exp", 20},
                                     {"daily_exp_cap", 50},
                                     {"daily_exp_cap_reached", false},
                                     {"post_energize_total", 20}}));
  Reply logs =
      Do("GET", "/api/energy/logs?page_size=0&days=0", "", {.sid = giver_.sid, .csrf = false});
  // A page_size of 0 falls back to 20, and days=0 does not filter out today's rows. The total of 2
  // means that the refused request left no ledger row.
  EXPECT_EQ(logs.body["data"]["page_size"], 20);
  EXPECT_EQ(logs.body["data"]["total"], 2);
  EXPECT_EQ(logs.body["data"]["items"][0]["amount_display"], -1.0);
  EXPECT_EQ(logs.body["data"]["items"][0]["type_name"], "赋能消耗");
}

// The member's ledger gives its times in whole seconds with the offset; the
// staff's views carry the rows as records, fraction and all.
TEST_F(EnergyAPITest, PersonalLedgerTimesAreWholeSeconds) {
  // The zone set here outlasts the test, so the former one's name is kept for putting it back at
  // the end.
  const std::string zone = LocalZone().name();
  ASSERT_TRUE(SetLocalZone("Asia/Shanghai"));
  auto admin = Member("admin@example.com", "admin");
  ASSERT_EQ(Energize(giver_, post_, 10).status, 200);
  // A fixed instant makes the texts comparable: 07:04:05 UTC is 15:04:05 at +08:00. The fraction
  // is above one half, so a result ending in :05 shows that the member's view cuts it off and does
  // not round. Six digits are as many as PostgreSQL keeps.
  Exec("UPDATE energy_logs SET created_at = '2027-01-04T07:04:05.678901Z'");
  Exec("UPDATE fund_logs SET created_at = '2027-01-04T07:04:05.678901Z'");

  Reply mine = Do("GET", "/api/energy/logs?days=0", "", {.sid = giver_.sid, .csrf = false});
  ASSERT_EQ(mine.status, 200) << mine.text;
  ASSERT_EQ(mine.body["data"]["items"].size(), 1u);
  EXPECT_EQ(mine.body["data"]["items"][0]["created_at"], "2027-01-04T15:04:05+08:00");

  for (const char* path : {"/api/admin/energy/logs", "/api/admin/energy/fund-logs"}) {
    Reply staff = Do("GET", path, "", {.sid = admin.sid, .csrf = false});
    ASSERT_EQ(staff.status, 200) << path << " " << staff.text;
    ASSERT_FALSE(staff.body["data"]["items"].empty()) << path;
    EXPECT_EQ(staff.body["data"]["items"][0]["created_at"], "2027-01-04T15:04:05.678901+08:00")
        << path;
  }
  ASSERT_TRUE(SetLocalZone(zone));
}

TEST_F(EnergyAPITest, RefusalsWriteNothing) {
  std::int64_t draft = Publish(author_, "待审");
  Exec("UPDATE posts SET status = 'pending' WHERE id = $1", db::Args(draft));
  std::int64_t own = Publish(giver_, "自己的");
  auto poor = Member("poor@example.com");
  SetEnergy(poor.id, 10);
  std::int64_t half = Publish(author_, "半满");
  // Written straight into the table, so that 10 of the 20 allowed for this post are used up
  // without any ledger row; the final count of 0 depends on that.
  Exec(
      "INSERT INTO post_energize_logs (user_id, post_id, amount, created_at) VALUES ($1, $2, 10, "
      "now())",
      db::Args(poor.id, half));
  // With no energy at all, giver_ cannot afford any payment. The other messages in the table
  // therefore show that amount, post and ownership are checked before the balance.
  SetEnergy(giver_.id, 0);

  // 0 is answered like a missing field, while 15 and -10 are read and then refused as amounts. A
  // post_id given as text is not converted. In the last case poor has 10, asks 20 and the post has
  // room for 10: the trimmed amount could be paid, but the balance is held against the 20.
  struct Case {
    const Account* who;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {&giver_, json({{"post_id", post_}, {"amount", 15}}).dump(), 400, "无效的赋能数量"},
      {&giver_, json({{"post_id", post_}, {"amount", -10}}).dump(), 400, "无效的赋能数量"},
      {&giver_, json({{"post_id", post_}, {"amount", 0}}).dump(), 400, "参数错误"},
      {&giver_, json({{"amount", 10}}).dump(), 400, "参数错误"},
      {&giver_, json({{"post_id", "7"}, {"amount", 10}}).dump(), 400, "参数错误"},
      {&giver_, "[]", 400, "参数错误"},
      {&giver_, json({{"post_id", own}, {"amount", 10}}).dump(), 400, "不能给自己的文章赋能"},
      {&giver_, json({{"post_id", 999999}, {"amount", 10}}).dump(), 404, "文章不存在"},
      {&giver_, json({{"post_id", draft}, {"amount", 10}}).dump(), 404, "文章不存在"},
      {&giver_, json({{"post_id", post_}, {"amount", 10}}).dump(), 400,
       "域能不足，可通过每日签到或创作被赋能获取"},
      // The balance check uses the amount asked, before the cap trims it.
      {&poor, json({{"post_id", half}, {"amount", 20}}).dump(), 400,
       "域能不足，可通过每日签到或创作被赋能获取"},
  };
  for (const auto& c : cases) {
    Reply r = Do("POST", "/api/energy/energize", c.body, {.sid = c.who->sid});
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body["message"], c.message) << c.body;
  }
  EXPECT_EQ(Number("SELECT count(*) FROM energy_logs") + Number("SELECT count(*) FROM fund_logs"),
            0);
  EXPECT_EQ(Fund(), 0);

  // Owners energise with any balance.
  Exec("UPDATE users SET role = 'owner' WHERE id = $1", db::Args(giver_.id));
  auto owner_login = Member("owner@example.com", "owner");
  SetEnergy(owner_login.id, 0);
  ASSERT_EQ(Energize(owner_login, post_, 20).status, 200);
  EXPECT_EQ(Energy(owner_login.id), -20);
}

TEST_F(EnergyAPITest, DailyExperienceStopsAtTheCapButTheAuthorIsPaid) {
  std::string today = CalendarDay(absl::FromChrono(std::chrono::system_clock::now()), ChinaZone());
  // 40 of the 50 points for the day are entered as earned, so an energise of 20 gives 10 points
  // instead of 20.
  Exec(
      "INSERT INTO daily_exp_summaries (user_id, date, exp_earned, created_at, updated_at) "
      "VALUES ($1, $2::date, 40, now(), now())",
      db::Args(giver_.id, today));
  Reply r = Energize(giver_, post_, 20);
  EXPECT_EQ(r.body["data"]["exp_gained"], 10);
  EXPECT_EQ(r.body["data"]["message"], "赋能成功！+10 经验");
  // A second post is needed because the first has now reached its own limit of 20, which would
  // refuse the request before the daily limit could be seen.
  std::int64_t other = Publish(author_, "另一篇");
  Reply capped = Energize(giver_, other, 10);
  EXPECT_EQ(capped.body["data"]["exp_gained"], 0);
  EXPECT_EQ(capped.body["data"]["message"], "赋能成功！今日经验已满，对方仍获得激励");
  EXPECT_EQ(Energy(author_.id), 3);
  EXPECT_EQ(
      Number("SELECT exp_earned FROM daily_exp_summaries WHERE user_id = $1", db::Args(giver_.id)),
      50);
}

TEST_F(EnergyAPITest, DeletingAPostChargesTheAuthorOnce) {
  SetEnergy(author_.id, 5);
  std::string path = "/api/studio/posts/" + std::to_string(post_);
  ASSERT_EQ(Do("DELETE", path, "", {.sid = author_.sid}).status, 200);
  EXPECT_EQ(Do("DELETE", path, "", {.sid = author_.sid}).status, 404);
  EXPECT_EQ(Energy(author_.id), -15);  // no floor for this charge
  // The fund receives the full 20 although the author had only 5; the rest is the author's debt.
  EXPECT_EQ(Fund(), 20);
  std::string p = std::to_string(post_);
  EXPECT_EQ(Ledger(author_.id),
            std::vector<std::string>{"-20|delete_post|post|" + p + "|删除文章消耗 2.0 域能"});
  EXPECT_EQ(FundLedger(), std::vector<std::string>{"20|delete_post_deduction|post|" + p +
                                                   "|用户 uid=" + std::to_string(author_.id) +
                                                   " 删除文章 #" + p + " 消耗 2.0 域能"});
}

TEST_F(EnergyAPITest, RenameChargeAndRefund) {
  levels::LevelRepo level_repo(db_.pool());
  levels::LevelService levels(db_.pool(), level_repo, nullptr, SystemClock::Instance());
  EnergyRepo repo(db_.pool());
  FundRepo fund(db_.pool());
  EnergyService energy(db_.pool(), repo, fund, levels, SystemClock::Instance());

  // One tenth short of the price of 60.
  SetEnergy(giver_.id, 59);
  auto refused = energy.DeductOnRename(giver_.id);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrInsufficientEnergy));
  auto owner = Member("owner@example.com", "owner");
  // 0 is less than the 60 charged, so success here depends on the owner role; the balance goes to
  // -60.
  SetEnergy(owner.id, 0);
  ASSERT_TRUE(energy.DeductOnRename(owner.id));
  EXPECT_EQ(Energy(owner.id), -60);
  EXPECT_EQ(Fund(), 60);
  // With the fund emptied, the refund still has to go through and takes it to -60.
  SetFund(0);
  ASSERT_TRUE(energy.RefundOnRenameReject(owner.id));
  EXPECT_EQ(Fund(), -60);
  EXPECT_EQ(Energy(owner.id), 0);
  EXPECT_EQ(Ledger(owner.id),
            (std::vector<std::string>{"-60|rename||0|改名消耗 6.0 域能",
                                      "60|rename_refund||0|改名审核被拒，返还 6.0 域能"}));
  std::string o = std::to_string(owner.id);
  EXPECT_EQ(
      FundLedger(),
      (std::vector<std::string>{
          "60|rename_deduction|user|" + o + "|用户 uid=" + o + " 改名消耗 6.0 域能",
          "-60|rename_refund|user|" + o + "|用户 uid=" + o + " 改名审核被拒，返还 6.0 域能"}));
}

TEST_F(EnergyAPITest, StaffAdjustmentsInBothModes) {
  auto admin = Member("admin@example.com", "admin");
  auto owner = Member("owner@example.com", "owner");
  auto moderator = Member("mod@example.com", "moderator");
  auto third = Member("third@example.com");
  auto gone = Member("gone@example.com");
  // Marked as deleted but still in the table, so the service must look at deleted_at and not just
  // at whether the row exists.
  Exec("UPDATE users SET deleted_at = now() WHERE id = $1", db::Args(gone.id));
  json three = {author_.id, giver_.id, third.id};

  // Three members at 10 each need 30. With 25 the whole request is refused, not paid to the first
  // two; with exactly 30 it passes and leaves 0.
  SetFund(25);
  Reply poor = Adjust(admin, {{"user_ids", three}, {"amount", 10}, {"description", "活动奖励"}});
  EXPECT_EQ(poor.status, 400);
  EXPECT_EQ(poor.body["message"], "公户余额不足，无法执行操作");
  EXPECT_EQ(Energy(author_.id), 0);

  SetFund(30);
  Reply ok = Adjust(admin, {{"user_ids", three}, {"amount", 10}, {"description", "活动奖励"}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "域能调整成功");
  EXPECT_EQ(Fund(), 0);
  EXPECT_EQ(Energy(third.id), 10);
  EXPECT_EQ(Ledger(third.id), std::vector<std::string>{"10|admin_adjust||0|活动奖励"});
  // The batch makes one fund row with the sum, related to the first member in the list, whereas
  // each member gets a ledger row of their own.
  EXPECT_EQ(FundLedger(),
            std::vector<std::string>{"-30|admin_transfer|user|" + std::to_string(author_.id) +
                                     "|管理转出：调整 3 名用户域能 3.0，说明：活动奖励"});
  EXPECT_EQ(Number("SELECT operator_uid FROM fund_logs"), admin.id);

  // Without mode, as in the requests above, the fund is the other side of the transfer. In
  // system_operation it stays untouched, and the member's balance may fall below zero: 10 less 50
  // is -40.
  json system = {{"user_ids", {third.id}},
                 {"amount", -50},
                 {"description", "纠正"},
                 {"mode", "system_operation"}};
  Reply denied = Adjust(admin, system);
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body["message"], "仅站长可使用系统操作模式");
  ASSERT_EQ(Adjust(owner, system).status, 200);
  EXPECT_EQ(Energy(third.id), -40);
  EXPECT_EQ(Fund(), 0);

  EXPECT_EQ(Adjust(moderator, {{"user_ids", three}, {"amount", 1}, {"description", "x"}}).status,
            403);
  const std::string bad = "参数错误：需要 user_ids、amount 和 description";
  // The first group fails on form: an empty list, a zero or too large amount, an empty or
  // 501-character description, and ids that are negative or given as text. The last two take away
  // 1 instead of giving, so the fund, now at 0, cannot be the reason for refusal. One unknown
  // member stops the whole request, even with third, who exists, listed first.
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"user_ids", json::array()}, {"amount", 10}, {"description", "x"}}, bad},
      {{{"user_ids", three}, {"amount", 0}, {"description", "x"}}, bad},
      {{{"user_ids", three}, {"amount", 10}, {"description", std::string(501, 'x')}}, bad},
      {{{"user_ids", three}, {"amount", 10}, {"description", ""}}, bad},
      {{{"user_ids", three}, {"amount", 100000000}, {"description", "x"}}, bad},
      {{{"user_ids", {-1}}, {"amount", 10}, {"description", "x"}}, bad},
      {{{"user_ids", {"3"}}, {"amount", 10}, {"description", "x"}}, bad},
      {{{"user_ids", {third.id, 99999999}}, {"amount", -1}, {"description", "x"}},
       "用户不存在：uid=99999999"},
      {{{"user_ids", {gone.id}}, {"amount", -1}, {"description", "x"}},
       "用户不存在：uid=" + std::to_string(gone.id)},
  };
  std::int64_t rows = Number("SELECT count(*) FROM energy_logs");
  for (const auto& c : cases) {
    Reply r = Adjust(admin, c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump().substr(0, 80);
    EXPECT_EQ(r.body["message"], c.message) << c.body.dump().substr(0, 80);
  }
  EXPECT_EQ(Number("SELECT count(*) FROM energy_logs"), rows);

  Reply logs = Do("GET", "/api/admin/energy/logs?type=admin_adjust&page_size=500", "",
                  {.sid = admin.sid, .csrf = false});
  // 500 is not lowered to some maximum but replaced by 20. The total of 4 is three members from
  // the admin's transfer plus one from the owner's operation, and the owner's, made last, comes
  // first.
  EXPECT_EQ(logs.body["data"]["page_size"], 20);
  EXPECT_EQ(logs.body["data"]["total"], 4);
  EXPECT_EQ(logs.body["data"]["items"][0]["operator_uid"], owner.id);
  Reply balance =
      Do("GET", "/api/admin/energy/fund-balance", "", {.sid = admin.sid, .csrf = false});
  EXPECT_EQ(balance.body["data"], json({{"balance", 0}, {"balance_display", 0.0}}));
  EXPECT_EQ(Do("GET", "/admin/energy", "", {.sid = moderator.sid}).status, 200);
  EXPECT_EQ(
      Do("GET", "/api/admin/energy/fund-logs", "", {.sid = moderator.sid, .csrf = false}).status,
      403);
}

// 200 requests at once: energising random posts, check-ins, transfers and
// deletions. Afterwards every ledger adds up to its balance.
TEST_F(EnergyAPITest, LedgersAddUpUnderConcurrentRequests) {
  constexpr int kMembers = 10;
  std::vector<Account> members;
  std::vector<std::int64_t> posts;
  for (int i = 0; i < kMembers; ++i) {
    // SignUp is used instead of Member, so these members have not checked in yet and their first
    // check-ins take part in the race.
    members.push_back(SignUp("m" + std::to_string(i) + "@example.com", "user", 10));
    SetEnergy(members.back().id, 45);
    posts.push_back(Publish(members.back(), "文章" + std::to_string(i)));
    posts.push_back(Publish(members.back(), "再一篇" + std::to_string(i)));
  }
  auto admin = SignUp("admin@example.com", "admin");
  SetFund(60);
  // An ordinary table, since a temporary one would be visible only to the pooled connection that
  // made it. It is filled after SetEnergy, whose changes no ledger row explains.
  Exec("CREATE TABLE start_balances AS SELECT id, energy FROM users");
  const std::int64_t fund_start = Fund();
  const std::int64_t logs_before = Number("SELECT COALESCE(max(id), 0) FROM energy_logs");
  const std::int64_t fund_logs_before = Number("SELECT COALESCE(max(id), 0) FROM fund_logs");

  constexpr int kThreads = 20;
  constexpr int kPerThread = 10;
  AtOnce(kThreads, [&](int t) {
    for (int k = 0; k < kPerThread; ++k) {
      int i = (t * 7 + k * 3) % kMembers;
      // Over 20 threads and 10 rounds this gives 120 payments, 40 check-ins and 40 transfers.
      // Answers are ignored because refusals are expected: at t = 0 and k = 0, member 0 tries to
      // energise post 0, which is their own. The 40 transfers would need 400 tenths where the fund
      // starts with 60.
      switch ((t + k) % 5) {
        case 0:
        case 1:
        case 2:
          (void)Energize(members[i], posts[(t * 5 + k) % posts.size()], k % 2 ? 20 : 10);
          break;
        case 3:
          (void)Do("POST", "/api/level/checkin", "", {.sid = members[i].sid});
          break;
        default:
          (void)Adjust(admin, {{"user_ids", {members[i].id, members[(i + 1) % kMembers].id}},
                               {"amount", 5},
                               {"description", "并发调整"}});
      }
    }
  });

  // Finds members whose balance moved by something other than the sum of their new rows; a lost
  // update or a row without its payment would show here.
  EXPECT_EQ(Number("SELECT count(*) FROM users u JOIN start_balances s USING (id) WHERE "
                   "u.energy - s.energy <> (SELECT COALESCE(SUM(amount), 0) FROM energy_logs l "
                   "WHERE l.user_id = u.id AND l.id > $1)",
                   db::Args(logs_before)),
            0);
  EXPECT_EQ(Fund() - fund_start,
            Number("SELECT COALESCE(SUM(amount), 0) FROM fund_logs WHERE id > $1",
                   db::Args(fund_logs_before)));
  // Transfers compete for the fund, so checking the balance and taking from it must not be
  // separated, or two could spend the same tenths.
  EXPECT_GE(Fund(), 0);
  EXPECT_EQ(Number("SELECT count(*) FROM posts p WHERE total_energy_received <> (SELECT "
                   "COALESCE(SUM(amount), 0) FROM post_energize_logs e WHERE e.post_id = p.id)"),
            0);
  // Two payments that both read a total of 0 before writing could take one member to 40 on one
  // post; this catches it.
  EXPECT_EQ(Number("SELECT count(*) FROM (SELECT user_id, post_id FROM post_energize_logs GROUP BY "
                   "1, 2 HAVING SUM(amount) > 20) over_cap"),
            0);
  EXPECT_EQ(Number("SELECT count(*) FROM daily_exp_summaries WHERE exp_earned > 50"), 0);
  EXPECT_EQ(Number("SELECT count(*) FROM users WHERE energy < 0"), 0);
  EXPECT_EQ(
      Number("SELECT count(*) FROM (SELECT user_id FROM user_check_ins GROUP BY user_id, date "
             "HAVING count(*) > 1) twice"),
      0);
  // Guards against an empty success: if nearly all payments had been refused, the checks above
  // would hold without proving much.
  EXPECT_GT(Number("SELECT count(*) FROM post_energize_logs"), 20);
}

}  // namespace
}  // namespace lv::energy
