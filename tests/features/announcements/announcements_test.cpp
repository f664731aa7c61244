// Announcements: windows at their edges on a manual clock, the home page's
// list, and the back office's API with its refusals.
#include <gtest/gtest.h>

#include "base/time_format.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "features/announcements/announcement_repo.h"
#include "features/announcements/announcement_service.h"
#include "support/community.h"
#include "support/test_db.h"

namespace lv::announcements {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// Works on the service and the repository without HTTP. The service is built from repo_ and
// clock_, and repo_ from db_, so the members must keep this order. Time moves only when a test
// advances the clock.
class AnnouncementWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }
  // Create fills in the id of the announcement passed to it, so the returned copy can go straight
  // into Update and Delete.
  model::Announcement Make(const std::string& title, std::optional<TimePoint> start,
                           std::optional<TimePoint> end, std::int64_t sort = 0) {
    model::Announcement a;
    a.title = title;
    a.content = "内容";
    a.start_at = start;
    a.end_at = end;
    a.sort = sort;
    EXPECT_TRUE(service_.Create(a));
    return a;
  }
  std::vector<std::string> Titles(const json& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a["title"]);
    return out;
  }

  ::lv::testing::TestDatabase db_;
  // Whole seconds: the database keeps microseconds.
  ManualClock clock_{TimePoint(seconds(1'800'000'000))};
  AnnouncementRepo repo_{db_.pool()};
  AnnouncementService service_{repo_, clock_};
};

// Both edges are inclusive: a start equal to now and an end equal to now are shown, while an end
// one second ago or a start one second ahead is not. The weights 0, 1 and 5 then fix the order of
// the three that remain.
TEST_F(AnnouncementWindowTest, AnAnnouncementShowsExactlyWithinItsWindow) {
  const TimePoint now = clock_.Now();
  Make("始终", std::nullopt, std::nullopt, 5);
  Make("刚开始", now, std::nullopt, 1);
  Make("刚结束", std::nullopt, now - seconds(1));
  Make("未开始", now + seconds(1), std::nullopt);
  Make("正好结束", std::nullopt, now);
  // Lower weight first.
  std::vector<std::string> showing = {"正好结束", "刚开始", "始终"};
  auto active = service_.ListActive();
  ASSERT_TRUE(active);
  std::vector<std::string> titles;
  for (const auto& a : *active) titles.push_back(a.title);
  EXPECT_EQ(titles, showing);
  // The home page's JSON list must agree with ListActive in both content and order.
  EXPECT_EQ(Titles(service_.ActiveForHome()), showing);

  // A minute on: the one that ended now has gone, the future one is due
  // once its start passes.
  clock_.Advance(minutes(1));
  // After 60 seconds the entry that ended exactly at the old now is 60 seconds past its end, and
  // the one due a second later has been running for 59. Both have weight 0, so one takes the
  // other's place at the front.
  EXPECT_EQ(Titles(service_.ActiveForHome()),
            (std::vector<std::string>{"未开始", "刚开始", "始终"}));
  // The back office lists every one of them.
  EXPECT_EQ(service_.List(0, 20)->total, 5);
}

// The clock stands still throughout, so each change has to show because of the write itself and
// not because time has passed. Reading the list between writes means that a stale earlier result
// would be noticed.
TEST_F(AnnouncementWindowTest, WritesShowOnTheHomePageAtOnce) {
  auto a = Make("第一条", std::nullopt, std::nullopt);
  EXPECT_EQ(service_.ActiveForHome().size(), 1u);
  a.is_active = false;
  ASSERT_TRUE(service_.Update(a));
  EXPECT_EQ(service_.ActiveForHome().size(), 0u);
  // Switched on again before the delete, so that the empty list below comes from the deletion and
  // not from the inactive flag.
  a.is_active = true;
  ASSERT_TRUE(service_.Update(a));
  ASSERT_TRUE(service_.Delete(a.id));
  EXPECT_EQ(service_.ActiveForHome().size(), 0u);
  EXPECT_EQ(service_.List(0, 20)->total, 0);
}

class AnnouncementAPITest : public ::lv::testing::CommunityFixture {
 protected:
  // The base SetUp must come first, because signing up needs the running application.
  void SetUp() override {
    CommunityFixture::SetUp();
    mod_ = SignUp("mod@example.com", "moderator");
  }
  Reply Create(const json& body) {
    return Do("POST", "/api/admin/announcements", body.dump(), {.sid = mod_.sid});
  }
  Account mod_;
};

TEST_F(AnnouncementAPITest, CreatePageAndShowOnTheHomePage) {
  for (int i = 1; i <= 12; ++i) {
    // i % 3 spreads the weights over 0, 1 and 2, four announcements each, in an order that differs
    // from the order of creation.
    ASSERT_EQ(Create({{"title", "公告" + std::to_string(i)}, {"content", "正文"}, {"sort", i % 3}})
                  .status,
              200);
  }
  // An empty type is accepted and stored as "info", which the count of 14 below confirms; empty
  // content is allowed as well.
  Reply empty_type = Create({{"title", "类型为空"}, {"content", ""}, {"type", ""}});
  ASSERT_EQ(empty_type.status, 200) << empty_type.text;
  EXPECT_EQ(empty_type.body["message"], "公告已创建");
  Reply hidden = Create({{"title", "暂不显示"}, {"content", ""}, {"is_active", false}});
  ASSERT_EQ(hidden.status, 200);

  // With 14 rows and 5 to a page, page 2 holds rows 6 to 10, so it must be full.
  Reply page = Do("GET", "/api/admin/announcements?page=2&page_size=5", "",
                  {.sid = mod_.sid, .csrf = false});
  ASSERT_EQ(page.status, 200) << page.text;
  EXPECT_EQ(page.body["data"]["total"], 14);
  const json& list = page.body["data"]["list"];
  ASSERT_EQ(list.size(), 5u);
  // Starts below 0, the lowest weight posted, so the first row passes and each later one is
  // compared with the row before it.
  std::int64_t last_sort = -1;
  for (const auto& a : list) {
    EXPECT_GE(a["sort"].get<std::int64_t>(), last_sort);
    last_sort = a["sort"];
  }
  EXPECT_EQ(Number("SELECT count(*) FROM announcements WHERE type = 'info'"), 14);
  EXPECT_EQ(Number("SELECT count(*) FROM announcements WHERE NOT is_active"), 1);

  ASSERT_EQ(Do("GET", "/").status, 200);
  const json& shown = renderer_.calls.back().second["Announcements"];
  // 12 numbered ones plus the one with the empty type; the inactive one is left out.
  EXPECT_EQ(shown.size(), 13u);
  EXPECT_EQ(shown[0]["type_label"], "信息");
}

TEST_F(AnnouncementAPITest, BadAnnouncementsAreRefusedAndChangeNothing) {
  // One character over the limit of 200.
  const std::string title201(201, 'x');
  struct Case {
    json body;
    const char* message;
  } cases[] = {
      {{{"title", ""}, {"content", "x"}}, "标题不能为空"},
      {{{"title", title201}, {"content", "x"}}, "标题不能超过 200 个字符"},
      {{{"title", "t"}, {"type", "urgent"}}, "未知的公告类型"},
      {{{"title", "t"}, {"start_at", "2030-01-02T00:00:00Z"}, {"end_at", "2030-01-01T00:00:00Z"}},
       "结束时间不能早于开始时间"},
      {{{"title", "t"}, {"start_at", "明天"}}, "参数错误"},
      {{{"title", 5}}, "参数错误"},
      {{{"title", "t"}, {"sort", "1"}}, "参数错误"},
  };
  // Covers broken rules, such as an end before its start, as well as values of the wrong type: the
  // string "1" is not taken as a number for sort.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    Reply r = Create(c.body);
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(r.body["message"], c.message);
  }
  // Counted after all the refusals, so a row written before its check failed would show up here.
  EXPECT_EQ(Number("SELECT count(*) FROM announcements"), 0);
  // The body is valid, so the 404 can only come from the id, which has no row.
  EXPECT_EQ(Do("PUT", "/api/admin/announcements/77", json({{"title", "t"}}).dump(),
               {.sid = mod_.sid})
                .status,
            404);
  EXPECT_EQ(Do("DELETE", "/api/admin/announcements/x", "", {.sid = mod_.sid}).body["message"],
            "无效的 ID");
}

}  // namespace
}  // namespace lv::announcements
