// Profile changes through review, driven through the real route table:
// who is audited, supersession and name uniqueness, what approval and
// rejection do (task, notice, refund in both ledgers, avatar files), and
// two reviewers deciding one submission at once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "support/community.h"
#include "support/multipart.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace lv::audit {
namespace {

namespace fs = std::filesystem;
using ::lv::testing::Multipart;
using ::lv::testing::Reply;
using nlohmann::json;

// Signs up one account for each role the tests need, with review switched on for names, avatars
// and signatures. Requests go through HTTP routes with the account's session id, and the results
// are read back with SQL.
class AuditTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is saved here and put back in
    // TearDown; otherwise later tests would start inside work_.
    previous_ = fs::current_path();
    fs::current_path(work_.path());  // avatar files live below it
    CommunityFixture::SetUp();
    for (const char* key : {"audit.enabled", "audit.username_audit", "audit.avatar_audit",
                            "audit.bio_audit"}) {
      ASSERT_TRUE(settings_->SetBool(key, true));
    }
    member_ = SignUp("member@example.com");
    admin_ = SignUp("admin@example.com", "admin");
    owner_ = SignUp("owner@example.com", "owner");
  }
  void TearDown() override { fs::current_path(previous_); }

  // Sends both fields in each call. An empty signature from a new member creates no submission of
  // its own, which is why tests that pass just a name find a single pending row.
  Reply Profile(const Account& who, const std::string& username, const std::string& bio = "") {
    return Do("PUT", "/api/settings/profile", json({{"username", username}, {"bio", bio}}).dump(),
              {.sid = who.sid});
  }
  Reply Avatar(const Account& who) {
    std::string png = ::lv::testing::Png(::lv::testing::GradientPicture(300, 300));
    return Do("POST", "/api/settings/avatar",
              Multipart().File({"avatar", "me.png", "image/png", png}).Body(),
              {.sid = who.sid, .content_type = Multipart::ContentType()});
  }
  // Expects one matching row, which holds because a new request of the same type replaces the
  // pending one. Once the submission is decided it is no longer found, so a test that needs the id
  // later must fetch it first.
  std::int64_t Pending(const Account& who, const std::string& type) {
    return Number(
        "SELECT id FROM audit_submissions WHERE user_id = $1 AND audit_type = $2 "
        "AND status = 'pending'",
        db::Args(who.id, type));
  }
  // Without a reviewer the default Account has an empty sid, which selects admin_. A rejection
  // sends a reason in its body, and an approval sends an empty body.
  Reply Decide(std::int64_t id, bool approve, const Account& reviewer = {}) {
    const Account& who = reviewer.sid.empty() ? admin_ : reviewer;
    return Do("POST",
              "/api/admin/audits/" + std::to_string(id) + (approve ? "/approve" : "/reject"),
              approve ? "" : R"({"reason": "名字不合适"})", {.sid = who.sid});
  }
  std::string Name(const Account& who) {
    auto row = db_.pool().ExecOne("SELECT username FROM users WHERE id = $1", db::Args(who.id));
    return row ? (*row)[0].c_str() : "";
  }

  ::lv::testing::TempDir work_;
  fs::path previous_;
  Account member_, admin_, owner_;
};

TEST_F(AuditTest, MembersSubmitAndStaffChangeDirectly) {
  Reply submitted = Profile(member_, "新名字", "你好");
  ASSERT_EQ(submitted.status, 200) << submitted.text;
  EXPECT_EQ(submitted.body["message"], "修改已提交审核，通过前当前信息保持不变");
  EXPECT_NE(Name(member_), "新名字");
  Reply status = Do("GET", "/api/settings/audit-status", "", {.sid = member_.sid, .csrf = false});
  // One request that changes both fields produces two submissions, which are decided separately.
  EXPECT_EQ(status.body["data"]["pending_types"], json({"username", "bio"}));

  Reply direct = Profile(admin_, "管理员甲", "签名");
  ASSERT_EQ(direct.status, 200) << direct.text;
  EXPECT_EQ(direct.body["message"], "个人资料已更新");
  EXPECT_EQ(Name(admin_), "管理员甲");
  // Tasks are recorded for direct changes too: the single request above changed name and
  // signature, and left two rows.
  EXPECT_EQ(Number("SELECT count(*) FROM user_tasks WHERE user_id = $1", db::Args(admin_.id)), 2);

  // Turning review off does not let members change their profile directly. They are refused with
  // 403, while the owner's change still goes through.
  ASSERT_TRUE(settings_->SetBool("audit.enabled", false));
  Reply off = Profile(member_, "另一个名字");
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.body["message"], "审核功能未开启");
  EXPECT_EQ(Profile(owner_, "站长").status, 200);
}

TEST_F(AuditTest, BadProfileInputIsRefusedBeforeReview) {
  // The long name has 17 characters and the signature 129, each one over its limit. An empty name
  // is refused for staff, while the member who sends one is answered about the signature instead.
  struct Case {
    const Account* who;
    std::string username;
    std::string bio;
    int status;
    const char* message;
  } cases[] = {
      {&member_, "有 空格", "", 400, "用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）"},
      {&member_, "十七个字十七个字十七个字十七个字七", "", 400,
       "用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）"},
      {&member_, "", std::string(129, 'x'), 400, "个性签名不能超过 128 个字符"},
      {&admin_, "", "签名", 400, "用户名格式无效（支持中英文、数字、下划线、连字符，1-16个字符）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.username);
    Reply r = Profile(*c.who, c.username, c.bio);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  // Counted over the whole table, so none of the refused requests may have left a submission
  // behind.
  EXPECT_EQ(Number("SELECT count(*) FROM audit_submissions"), 0);
  // Valid JSON with a number where a string belongs gets the general parameter error, not the one
  // about the name's format.
  EXPECT_EQ(Do("PUT", "/api/settings/profile", R"({"username": 5})", {.sid = member_.sid})
                .body["message"],
            "参数错误");
}

TEST_F(AuditTest, ANewRequestSupersedesAndNamesAreUnique) {
  ASSERT_EQ(Profile(member_, "第一个").status, 200);
  // The id is taken before the second request, because afterwards this row is no longer pending
  // and Pending would return the newer one.
  const std::int64_t first = Pending(member_, "username");
  ASSERT_EQ(Profile(member_, "第二个").status, 200);
  EXPECT_EQ(Number("SELECT count(*) FROM audit_submissions WHERE user_id = $1 AND "
                   "status = 'pending'",
                   db::Args(member_.id)),
            1);
  // The replaced submission is kept as rejected with a fixed reason, so the history shows that the
  // member resubmitted and no reviewer turned it down.
  auto old = db_.pool().ExecOne("SELECT status, reject_reason FROM audit_submissions WHERE id = $1",
                                db::Args(first));
  EXPECT_EQ(std::string((*old)[0].c_str()), "rejected");
  EXPECT_EQ(std::string((*old)[1].c_str()), "用户重新提交");

  Account other = SignUp("other@example.com");
  // The first name exists just in another member's pending submission and the second is an
  // account's current name. Both count as taken, so a pending request reserves its name against
  // other members.
  for (const std::string& taken : {std::string("第二个"), Name(admin_)}) {
    Reply r = Profile(other, taken);
    EXPECT_EQ(r.status, 409) << taken;
    EXPECT_EQ(r.body["message"], "该用户名已被占用");
  }
}

TEST_F(AuditTest, ApprovalAppliesOnceAndANameTakenMeanwhileStaysPending) {
  ASSERT_EQ(Profile(member_, "想要的名字").status, 200);
  const std::int64_t id = Pending(member_, "username");
  Reply ok = Decide(id, true);
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "审核通过");
  EXPECT_EQ(Name(member_), "想要的名字");
  EXPECT_EQ(Number("SELECT count(*) FROM user_tasks WHERE user_id = $1 AND task_type = 'username'",
                   db::Args(member_.id)),
            1);
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE user_id = $1 AND "
                   "notify_type = 'audit_approved'",
                   db::Args(member_.id)),
            1);
  // Deciding is a one-time step: the second approval is refused with 400 instead of applying the
  // name again.
  Reply again = Decide(id, true);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body["message"], "该审核记录已处理");

  Account other = SignUp("other@example.com");
  // With this much energy, the balance cannot be what makes the requests below fail.
  Exec("UPDATE users SET energy = 1000 WHERE id = $1", db::Args(other.id));
  ASSERT_EQ(Profile(other, "抢手的名字").status, 200);
  const std::int64_t contested = Pending(other, "username");
  ASSERT_EQ(Profile(admin_, "抢手的名字").status, 200);  // staff take it directly
  // Uniqueness is checked again at approval, since the name can be taken between request and
  // decision. The refused approval leaves the submission pending under the same id, so it can
  // still be decided later.
  Reply late = Decide(contested, true);
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.body["message"], "该用户名已被其他用户占用，审批失败");
  EXPECT_EQ(Pending(other, "username"), contested);

  EXPECT_EQ(Decide(999999, true).status, 404);
  EXPECT_EQ(Do("POST", "/api/admin/audits/abc/approve", "", {.sid = admin_.sid}).body["message"],
            "无效的审核 ID");
  // Moderators do not review profiles.
  Account moderator = SignUp("mod@example.com", "moderator");
  // The contested submission is still pending, so the 403 comes from the moderator's role and not
  // from a record that was already handled.
  EXPECT_EQ(Decide(contested, true, moderator).status, 403);
}

TEST_F(AuditTest, ARejectedPaidRenameIsRefundedInBothLedgers) {
  // The free first rename is used up.
  ASSERT_EQ(Profile(member_, "第一次").status, 200);
  // Approving the first name uses up the free rename. The balance is set afterwards, so what
  // follows is measured from exactly 100.
  ASSERT_EQ(Decide(Pending(member_, "username"), true).status, 200);
  Exec("UPDATE users SET energy = 100 WHERE id = $1", db::Args(member_.id));
  const std::int64_t fund = Number("SELECT balance FROM community_funds WHERE id = 1");

  ASSERT_EQ(Profile(member_, "第二次").status, 200);
  // The charge is taken on submission, before any decision: 100 - 60 = 40.
  EXPECT_EQ(Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id)), 40);
  Reply rejected = Decide(Pending(member_, "username"), false);
  ASSERT_EQ(rejected.status, 200) << rejected.text;
  EXPECT_EQ(rejected.body["message"], "已拒绝");
  EXPECT_EQ(Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id)), 100);
  EXPECT_EQ(Number("SELECT balance FROM community_funds WHERE id = 1"), fund);
  // The balance alone would look the same if nothing had been charged or refunded. Two rows prove
  // that both steps were logged, and that the free first rename wrote none.
  EXPECT_EQ(Number("SELECT count(*) FROM energy_logs WHERE user_id = $1 AND "
                   "type IN ('rename', 'rename_refund')",
                   db::Args(member_.id)),
            2);
  // The fund's ledger mirrors the member's: one row for the deduction and one for its return,
  // found through the member's id in related_id.
  EXPECT_EQ(Number("SELECT count(*) FROM fund_logs WHERE related_id = $1 AND "
                   "type IN ('rename_deduction', 'rename_refund')",
                   db::Args(member_.id)),
            2);
  auto notice = db_.pool().ExecOne(
      "SELECT content FROM notifications WHERE user_id = $1 AND notify_type = 'audit_rejected'",
      db::Args(member_.id));
  ASSERT_TRUE(notice);
  EXPECT_TRUE(std::string((*notice)[0].c_str()).ends_with("。扣除的域能已被返还"));

  // Without the balance the rename is refused before anything is asked.
  Exec("UPDATE users SET energy = 10 WHERE id = $1", db::Args(member_.id));
  // The 10 left is below the price of 60, so the request fails with 400.
  Reply poor = Profile(member_, "第三次");
  EXPECT_EQ(poor.status, 400);
  EXPECT_EQ(poor.body["message"], "域能不足，无法改名。可通过每日签到或创作被赋能获取");
}

TEST_F(AuditTest, APaidRenameIsChargedSubmittedAndRefundedOnceOrNotAtAll) {
  ASSERT_EQ(Profile(member_, "第一次").status, 200);
  ASSERT_EQ(Decide(Pending(member_, "username"), true).status, 200);
  Exec("UPDATE users SET energy = 100 WHERE id = $1", db::Args(member_.id));
  const std::int64_t fund = Number("SELECT balance FROM community_funds WHERE id = 1");
  // Counts charges and refunds together: 0 means nothing was booked, and 2 means one charge and
  // one refund.
  auto ledger = [&] {
    return Number("SELECT count(*) FROM energy_logs WHERE user_id = $1 AND "
                  "type IN ('rename', 'rename_refund')",
                  db::Args(member_.id));
  };
  auto pending = [&] {
    return Number("SELECT count(*) FROM audit_submissions WHERE user_id = $1 AND "
                  "status = 'pending'",
                  db::Args(member_.id));
  };

  // Signatures are not reviewed: the request fails as a whole, uncharged,
  // with nothing left pending.
  ASSERT_TRUE(settings_->SetBool("audit.bio_audit", false));
  // The name alone would be acceptable, yet it is sent together with a signature that cannot be
  // submitted. Charge and submissions have to succeed or fail as one, or the member could pay for
  // a request that does not exist.
  Reply refused = Profile(member_, "第二次", "新的签名");
  EXPECT_EQ(refused.status, 403) << refused.text;
  EXPECT_EQ(refused.body["message"], "该类型审核未开启，请联系管理员");
  EXPECT_EQ(Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id)), 100);
  EXPECT_EQ(ledger(), 0);
  EXPECT_EQ(pending(), 0);

  // Both reviewed: one charge with both submissions; rejecting the rename
  // gives it back once, and rejecting the signature gives nothing.
  ASSERT_TRUE(settings_->SetBool("audit.bio_audit", true));
  ASSERT_EQ(Profile(member_, "第二次", "新的签名").status, 200);
  EXPECT_EQ(Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id)), 40);
  EXPECT_EQ(pending(), 2);
  ASSERT_EQ(Decide(Pending(member_, "username"), false).status, 200);
  // Rejected after the rename has been refunded. If this decision paid back too, the balance would
  // be 160 and not 100.
  ASSERT_EQ(Decide(Pending(member_, "bio"), false).status, 200);
  EXPECT_EQ(Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id)), 100);
  EXPECT_EQ(Number("SELECT balance FROM community_funds WHERE id = 1"), fund);
  EXPECT_EQ(ledger(), 2);
}

TEST_F(AuditTest, TwoReviewersDecideOneSubmissionOnce) {
  ASSERT_EQ(Profile(member_, "第一次").status, 200);
  ASSERT_EQ(Decide(Pending(member_, "username"), true).status, 200);
  Exec("UPDATE users SET energy = 100 WHERE id = $1", db::Args(member_.id));
  ASSERT_EQ(Profile(member_, "第二次").status, 200);
  // Fetched before the threads start, because the first decision takes the row out of the pending
  // state.
  const std::int64_t id = Pending(member_, "username");
  Account second = SignUp("admin2@example.com", "admin");

  std::atomic<int> decided{0};
  // Calls 0 and 2 approve, 1 and 3 reject; 0 and 1 come from admin_, 2 and 3 from the second
  // reviewer. Each reviewer thus tries both decisions, and whichever call wins, just one may
  // return 200.
  AtOnce(4, [&](int i) {
    Reply r = Decide(id, i % 2 == 0, i < 2 ? admin_ : second);
    if (r.status == 200) decided.fetch_add(1);
  });
  EXPECT_EQ(decided.load(), 1);
  const std::int64_t energy = Number("SELECT energy FROM users WHERE id = $1", db::Args(member_.id));
  // 40 means an approval won and the charge stands; 100 means a rejection won and returned the 60.
  // A double refund would give 160.
  EXPECT_TRUE(energy == 40 || energy == 100) << energy;  // refunded at most once
  // Filtering by related_id leaves out the notice for the first rename, which was approved above.
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE user_id = $1 AND notify_type IN "
                   "('audit_approved', 'audit_rejected') AND related_id = $2",
                   db::Args(member_.id, id)),
            1);
}

TEST_F(AuditTest, AvatarFilesGoWithTheirDecision) {
  const fs::path dir = work_.path() / "storage/uploads/avatars";
  Reply first = Avatar(member_);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["message"], "头像已提交审核，通过前当前头像保持不变");
  const std::int64_t id = Pending(member_, "avatar");
  auto value = db_.pool().ExecOne("SELECT new_value FROM audit_submissions WHERE id = $1",
                                  db::Args(id));
  const std::string url = (*value)[0].c_str();
  // The upload is on disk as soon as it is submitted, although the profile does not use it yet.
  // Rejecting it therefore has to remove the file as well as close the record.
  ASSERT_TRUE(fs::exists(dir / fs::path(url).filename()));
  ASSERT_EQ(Decide(id, false).status, 200);
  EXPECT_FALSE(fs::exists(dir / fs::path(url).filename()));

  // An approved avatar replaces the previous one, whose file goes.
  Exec("UPDATE users SET avatar = '/uploads/avatars/old.webp' WHERE id = $1", db::Args(member_.id));
  // The row above points at a file that no upload made, so the test creates it by hand. The
  // directory exists by now because the first upload was stored there.
  std::ofstream(dir / "old.webp") << "x";
  ASSERT_EQ(Avatar(member_).status, 200);
  ASSERT_EQ(Decide(Pending(member_, "avatar"), true).status, 200);
  EXPECT_FALSE(fs::exists(dir / "old.webp"));
  // One row after two uploads: the rejected avatar earned no task, and the approved one did.
  EXPECT_EQ(Number("SELECT count(*) FROM user_tasks WHERE user_id = $1 AND task_type = 'avatar'",
                   db::Args(member_.id)),
            1);

  // Staff uploads become the avatar at once.
  Reply direct = Avatar(admin_);
  ASSERT_EQ(direct.status, 200) << direct.text;
  const std::string admin_url = direct.body["data"]["url"];
  EXPECT_TRUE(fs::exists(dir / fs::path(admin_url).filename()));
  auto stored = db_.pool().ExecOne("SELECT avatar FROM users WHERE id = $1", db::Args(admin_.id));
  EXPECT_EQ(std::string((*stored)[0].c_str()), admin_url);
}

TEST_F(AuditTest, TheListShowsPendingNewestFirstWithTheMembersName) {
  ASSERT_EQ(Profile(member_, "名字一", "签名一").status, 200);
  Reply list = Do("GET", "/api/admin/audits", "", {.sid = admin_.sid, .csrf = false});
  ASSERT_EQ(list.status, 200) << list.text;
  const json& items = list.body["data"]["items"];
  // The single request above produced both items. The signature comes first because its submission
  // is made after the one for the name.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["audit_type"], "bio");
  // This is the name the member has now, not the requested one, which is still waiting.
  EXPECT_EQ(items[0]["current_username"], Name(member_));
  EXPECT_EQ(list.body["data"]["total"], 2);
  ASSERT_EQ(Decide(items[0]["id"].get<std::int64_t>(), true).status, 200);
  // An empty status means pending, not "any status": the signature has just been approved, so a
  // query without a status filter would find 1 here.
  Reply pending = Do("GET", "/api/admin/audits?status=&type=bio", "",
                     {.sid = admin_.sid, .csrf = false});
  EXPECT_EQ(pending.body["data"]["total"], 0);
  // Page 0 is corrected to page 1, and the oversized page_size does not fail the request. The name
  // is still pending, so the approved signature is the one match.
  Reply approved = Do("GET", "/api/admin/audits?status=approved&page=0&page_size=1000", "",
                      {.sid = admin_.sid, .csrf = false});
  EXPECT_EQ(approved.body["data"]["total"], 1);
  EXPECT_EQ(approved.body["data"]["page"], 1);
}

}  // namespace
}  // namespace lv::audit
