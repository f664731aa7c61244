// Notifications over PostgreSQL: the texts of every type, preferences that
// hide without deleting, the daily like notice, the message centre's tabs,
// paging and marking read, and the moderation notices posts now send.
#include <gtest/gtest.h>

#include "features/notifications/notification_repo.h"
#include "features/notifications/notification_service.h"
#include "features/notifications/notify_prefs.h"
#include "support/community.h"

namespace lv::notifications {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Checks how notices are written, filtered, listed and marked as read, from the parsing of stored
// preferences up to the message centre page. The fixture's own service writes to the same database
// the routes read, so a test can seed rows directly and look at them through a request. Page
// requests leave their template data in renderer_, where PageData picks it up. Switches turned off
// act when notices are read, so the stored rows stay and reappear once the switch is on again.
TEST(NotifyPrefs, StoredSwitchesOverTheDefaults) {
  NotifyPrefs all_on = {
      {"comment", true}, {"comment_reply", true}, {"follow", true}, {"like_aggregated", true}};
  EXPECT_EQ(ParseNotifyPrefs(""), all_on);
  // Parsing does not fail: text that is no JSON, or JSON that is no object, gives the defaults.
  EXPECT_EQ(ParseNotifyPrefs("not json"), all_on);
  EXPECT_EQ(ParseNotifyPrefs("[true]"), all_on);
  // A value that is not a boolean is ignored, and the default for that key stays.
  EXPECT_EQ(ParseNotifyPrefs(R"({"follow": "no"})"), all_on);
  NotifyPrefs some = all_on;
  some["follow"] = false;
  // Keys outside the defaults are kept, not dropped.
  some["extra"] = true;
  EXPECT_EQ(ParseNotifyPrefs(R"({"follow": false, "extra": true})"), some);
  // The result is sorted by name: comment comes first although follow is written first.
  EXPECT_EQ(DisabledNotifyTypes(R"({"follow": false, "comment": false})"),
            (std::vector<std::string>{"comment", "follow"}));
  EXPECT_TRUE(DisabledNotifyTypes("{bad").empty());
}

// member_ receives the notices under test. service_ and repo_ are separate from the objects behind
// the routes and share just the database with them.
class NotificationTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    member_ = SignUp("member@example.com");
  }
  // Ordered by id, so the pairs come back in the order the notices were created and can be
  // compared with a literal list.
  std::vector<std::pair<std::string, std::string>> TitlesAndContents() {
    auto rows =
        db_.pool().Exec("SELECT title, content FROM notifications WHERE user_id = $1 ORDER BY id",
                        db::Args(member_.id));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : *rows) out.emplace_back(r[0].c_str(), r[1].c_str());
    return out;
  }
  // A failed ASSERT_TRUE leaves this helper but not the calling test, which goes on with fewer
  // rows.
  void Seed(const std::string& type, int n = 1) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(service_.Create(member_.id, type, "t", "c", std::nullopt, std::nullopt));
    }
  }
  // Uses EXPECT_EQ because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  Reply Page(const std::string& query) {
    Reply r = Do("GET", "/messages" + query, "", {.sid = member_.sid});
    EXPECT_EQ(r.status, 200) << r.text;
    return r;
  }
  // Shows the latest render, so call Page first and read it again after each further request.
  const json& PageData() { return renderer_.calls.back().second; }

  Account member_;
  NotificationRepo repo_{db_.pool()};
  NotificationService service_{db_.pool(), repo_};
};

TEST_F(NotificationTest, EveryTypeHasItsTitleAndContent) {
  service_.NotifyAuditApproved(member_.id, "bio", 1);
  // An empty reason drops the whole "，理由：" part; the avatar call below shows the text with one.
  service_.NotifyAuditRejected(member_.id, "username", "", 2);
  service_.NotifyAuditRejected(member_.id, "avatar", "不清晰", 3);
  // A field without a Chinese name of its own goes into the text as it was passed.
  service_.NotifyAuditApproved(member_.id, "other", 4);
  service_.NotifyPostApproved(member_.id, "T", 5);
  service_.NotifyPostRejected(member_.id, "T", "", 5);
  service_.NotifyPostRejected(member_.id, "T", "R", 5);
  service_.NotifyPostLocked(member_.id, "T", "R", 5);
  service_.NotifyPostUnlocked(member_.id, "T", 5);
  auto follower = SignUp("follower@example.com");
  Exec("UPDATE users SET username = '关注者' WHERE id = $1", db::Args(follower.id));
  service_.NotifyFollow(follower.id, member_.id);
  // No member has this id, so the follower's name falls back to 一位用户 and the notice is still
  // written.
  service_.NotifyFollow(99999999, member_.id);
  using P = std::pair<std::string, std::string>;
  // Comparing the whole list also catches a missing, extra or misplaced notice.
  EXPECT_EQ(TitlesAndContents(),
            (std::vector<P>{{"审核已通过", "你的个性签名修改已通过审核"},
                            {"审核未通过", "你的用户名修改被拒绝"},
                            {"审核未通过", "你的头像修改被拒绝，理由：不清晰"},
                            {"审核已通过", "你的other修改已通过审核"},
                            {"稿件审核通过", "你的稿件《T》已通过审核，现已公开发布"},
                            {"稿件审核未通过", "你的稿件《T》未通过审核"},
                            {"稿件审核未通过", "你的稿件《T》未通过审核，理由：R"},
                            {"稿件被锁定", "你的稿件《T》已被锁定，理由：R"},
                            {"稿件被解除锁定", "你的稿件《T》已被解除锁定"},
                            {"关注通知", "关注者 关注了你"},
                            {"关注通知", "一位用户 关注了你"}}));
}

TEST_F(NotificationTest, ModerationOfPostsNotifiesTheAuthor) {
  // Set before the post is submitted, so that approval is a separate step taken by the admin.
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  auto admin = SignUp("admin@example.com", "admin");
  Exec("UPDATE users SET exp = 50 WHERE id = $1", db::Args(member_.id));
  Reply made = Do("POST", "/api/studio/posts", json({{"title", "稿件"}, {"body", "正文"}}).dump(),
                  {.sid = member_.sid});
  ASSERT_EQ(made.status, 200) << made.text;
  std::string id = std::to_string(made.body["data"]["id"].get<std::int64_t>());
  ASSERT_EQ(Do("POST", "/api/studio/posts/" + id + "/submit", "", {.sid = member_.sid}).status,
            200);
  ASSERT_EQ(Do("POST", "/api/admin/posts/" + id + "/approve", "", {.sid = admin.sid}).status, 200);
  ASSERT_EQ(
      Do("POST", "/api/admin/posts/" + id + "/lock", R"({"reason": "违规"})", {.sid = admin.sid})
          .status,
      200);
  // One notice for the approval and one for the lock; submitting adds none. The fatal check also
  // protects the indexing below.
  ASSERT_EQ(TitlesAndContents().size(), 2u);
  EXPECT_EQ(TitlesAndContents()[0].second, "你的稿件《稿件》已通过审核，现已公开发布");
  EXPECT_EQ(TitlesAndContents()[1].second, "你的稿件《稿件》已被锁定，理由：违规");
}

TEST_F(NotificationTest, SwitchedOffKindsHideWithoutBeingDeleted) {
  Seed("follow", 2);
  Seed("comment");
  Seed("post_approved");
  // Four rows are stored, two of them follows, so the list, its total and the unread count all
  // drop to 2.
  Exec("UPDATE users SET notify_prefs = '{\"follow\":false}' WHERE id = $1", db::Args(member_.id));
  auto listed = service_.List(member_.id, 1, 20);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->total, 2);
  EXPECT_EQ(listed->unread, 2);
  EXPECT_EQ(service_.CountUnread(member_.id).value(), 2);
  EXPECT_EQ(service_.ListByCategory(member_.id, "follow", 1, 20)->total,
            2);  // tabs ignore switches

  // Unreadable preferences count as the defaults, so all four show again, which also proves that
  // the hidden rows were never removed.
  Exec("UPDATE users SET notify_prefs = 'broken' WHERE id = $1", db::Args(member_.id));
  EXPECT_EQ(service_.List(member_.id, 1, 20)->total, 4);
  Exec("UPDATE users SET notify_prefs = '{\"follow\":true}' WHERE id = $1", db::Args(member_.id));
  EXPECT_EQ(service_.CountUnread(member_.id).value(), 4);
}

TEST_F(NotificationTest, EachDayOfLikesBecomesOneNoticeOnce) {
  // Two days are pending and one is already notified. The ids are counted as listed, repeats
  // included: '5,9,5' gives 3 and '7' gives 1, while the notified day must give nothing.
  Exec(
      "INSERT INTO daily_like_summaries (author_uid, date, liker_uids, notified) VALUES "
      "($1, '2026-12-01', '5,9,5', false), ($1, '2026-12-02', '7', false), "
      "($1, '2026-11-30', '1,2', true)",
      db::Args(member_.id));
  // Two readers opening the centre at once still make one notice per day.
  AtOnce(4, [&](int) { EXPECT_EQ(Do("GET", "/messages", "", {.sid = member_.sid}).status, 200); });
  auto notices = db_.pool().Exec(
      "SELECT content FROM notifications WHERE user_id = $1 AND notify_type = 'like_aggregated' "
      "ORDER BY id",
      db::Args(member_.id));
  // Four requests race for two pending days. Without a guard against the race the same day could
  // be announced more than once.
  ASSERT_EQ(notices->size(), 2u);
  // The older day is announced first.
  EXPECT_STREQ((*notices)[0][0].c_str(), "你的文章被 3 人点赞了");
  EXPECT_STREQ((*notices)[1][0].c_str(), "你的文章被 1 人点赞了");
  EXPECT_EQ(Number("SELECT count(*) FROM daily_like_summaries WHERE notified = false"), 0);
  // Opening the page again after all days are flagged must add nothing; the count below covers the
  // whole table.
  Page("");
  EXPECT_EQ(Number("SELECT count(*) FROM notifications"), 2);
}

TEST_F(NotificationTest, MessageCentreTabsPagingAndMarking) {
  Seed("level_up");
  // 21 is one more than a page holds, so this tab needs a second page. With the other two the
  // member has 23 notices.
  Seed("comment_mention", 21);
  Seed("post_rejected");

  Page("?tab=system");
  // level_up and post_rejected share the system tab; mentions have their own.
  EXPECT_EQ(PageData()["Total"], 2);
  EXPECT_EQ(PageData()["Messages"][0]["notify_type"], "post_rejected");  // newest first
  EXPECT_EQ(PageData()["CurrentTab"], "system");
  EXPECT_EQ(PageData()["NotifyTypeNames"]["comment_mention"], "@ 提及");

  Page("?tab=mention&page=2");
  // Page one took 20 of the 21, leaving one here.
  EXPECT_EQ(PageData()["Messages"].size(), 1u);
  EXPECT_EQ(PageData()["TotalPages"], 2);
  EXPECT_EQ(PageData()["HasPrev"], true);
  EXPECT_EQ(PageData()["HasNext"], false);

  // Zero, negative and non-numeric pages all become page 1. Without a tab all 23 notices are
  // listed: 20 here and 3 on the next page.
  for (const std::string q : {"?page=0", "?page=-3", "?page=abc"}) {
    Page(q);
    EXPECT_EQ(PageData()["Page"], 1) << q;
    EXPECT_EQ(PageData()["Messages"].size(), 20u) << q;
    EXPECT_EQ(PageData()["HasNext"], true) << q;
  }
  // A page past the end is not pulled back to the last one; it is simply empty.
  Page("?page=9");
  EXPECT_EQ(PageData()["Messages"].size(), 0u);
  EXPECT_EQ(PageData()["HasNext"], false);
  Page("?tab=other");
  // An unknown tab matches nothing, while the unread count ignores the tab and still covers all
  // 23.
  EXPECT_EQ(PageData()["Total"], 0);
  EXPECT_EQ(PageData()["UnreadCount"], 23);  // opening marks nothing

  // Marking: one's own, not another member's; then all.
  auto other = SignUp("other@example.com");
  ASSERT_TRUE(service_.Create(other.id, "follow", "t", "c", std::nullopt, std::nullopt));
  std::int64_t foreign =
      Number("SELECT id FROM notifications WHERE user_id = $1", db::Args(other.id));
  // The highest id is the member's newest notice, the post_rejected one.
  std::int64_t mine =
      Number("SELECT max(id) FROM notifications WHERE user_id = $1", db::Args(member_.id));
  EXPECT_EQ(Do("POST", "/api/messages/" + std::to_string(mine) + "/read", "", {.sid = member_.sid})
                .body["message"],
            "已标记为已读");
  // Marking another member's notice answers 200 as well, so the status tells nothing; the count of
  // read rows below, still 1, shows that it was left alone.
  EXPECT_EQ(
      Do("POST", "/api/messages/" + std::to_string(foreign) + "/read", "", {.sid = member_.sid})
          .status,
      200);
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE is_read"), 1);
  Reply unread = Do("GET", "/api/messages/unread", "", {.sid = member_.sid, .csrf = false});
  // 23 less the one just marked.
  EXPECT_EQ(unread.body["data"]["unread"], 22);
  EXPECT_EQ(Do("POST", "/api/messages/abc/read", "", {.sid = member_.sid}).body["message"],
            "消息 ID 无效");
  EXPECT_EQ(Do("POST", "/api/messages/read-all", "", {.sid = member_.sid}).body["message"],
            "已全部标为已读");
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE NOT is_read"),
            1);  // the other member's
  // Without a session the API answers 401, whereas the page further down redirects to the login.
  EXPECT_EQ(Do("POST", "/api/messages/read-all", "").status, 401);
  EXPECT_EQ(Do("GET", "/api/messages/unread", "", {.csrf = false}).status, 401);

  Reply visitor = Do("GET", "/messages?tab=like", "", {.csrf = false});
  EXPECT_EQ(visitor.status, 302);
  // The path and its query are percent-encoded (/ as %2F, ? as %3F, = as %3D), so the tab stays
  // part of the redirect value and does not become a parameter of the login page.
  EXPECT_EQ(visitor.location, "/auth/login?redirect=%2Fmessages%3Ftab%3Dlike");
}

}  // namespace
}  // namespace lv::notifications
