// The studio's daily trends over PostgreSQL: each series counts its rows per
// day of the author's posts, days as the database forms them, and the
// period rule of the route.
#include <gtest/gtest.h>

#include "features/comments/comment_repo.h"
#include "features/energy/energy_repo.h"
#include "features/favorites/favorite_repo.h"
#include "features/posts/post_repo.h"
#include "features/reactions/reaction_repo.h"
#include "features/trends/trends_service.h"
#include "support/community.h"

namespace lv::trends {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Checks the five daily series of the studio's trends, both through the route and on a
// TrendsService built by hand. The route test inserts rows with chosen times straight into the
// tables, adds activity through the ordinary endpoints, and reads back one date and value for each
// day that has any. The service tests use a manual clock and a renamed table to show how long a
// result is kept and that a failure is not. In all of them author_ owns the post being counted,
// and reader_ supplies a member's activity.
class TrendsTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = SignUp("author@example.com");
    reader_ = SignUp("reader@example.com");
    post_ = Publish(author_);
  }
  // The period is passed as the whole query string, question mark included. The status is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  json Trends(const std::string& period) {
    Reply r = Do("GET", "/api/studio/trends" + period, "", {.sid = author_.sid, .csrf = false});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["data"];
  }

  Account author_, reader_;
  std::int64_t post_ = 0;
};

TEST_F(TrendsTest, EachSeriesCountsItsRowsPerDay) {
  std::string p = std::to_string(post_);
  // Two days ago, just before and after midnight of the database's day.
  Exec(
      "INSERT INTO post_likes (user_id, post_id, created_at) VALUES "
      "(101, $1, date_trunc('day', now()) - interval '2 days' + interval '1 second'), "
      "(102, $1, date_trunc('day', now()) - interval '1 day' - interval '1 second'), "
      "(103, $1, date_trunc('day', now()) - interval '1 day'), "
      "(104, $1, now() - interval '40 days')",
      db::Args(post_));
  Exec(
      "INSERT INTO post_energize_logs (user_id, post_id, amount, created_at) VALUES "
      "(101, $1, 10, now()), (102, $1, 20, now())",
      db::Args(post_));
  // A guest's read is a row in its own table. The member's read comes from the GET of the post
  // below, and the views series has to add the two.
  Exec("INSERT INTO post_guest_read_logs (visitor_id, post_id, read_at) VALUES ('v1', $1, now())",
       db::Args(post_));
  ASSERT_EQ(
      Do("POST", "/api/posts/" + p + "/comments", R"({"body": "好"})", {.sid = reader_.sid}).status,
      200);
  ASSERT_EQ(Do("POST", "/api/posts/" + p + "/favorite", "", {.sid = reader_.sid}).status, 200);
  ASSERT_EQ(Do("GET", "/api/posts/" + p, "", {.sid = reader_.sid, .csrf = false}).status, 200);

  json week = Trends("?period=7d");
  // The first like falls at 00:00:01 two days ago and the second at 23:59:59 of that same day, so
  // they share an entry. The third, exactly at midnight, opens the next day. Today has no likes
  // and gets no entry, and the like from 40 days ago is outside the week.
  ASSERT_EQ(week["likes"].size(), 2u) << week.dump();
  EXPECT_EQ(week["likes"][0]["value"], 2);  // the two likes of the day before yesterday
  EXPECT_EQ(week["likes"][1]["value"], 1);
  // Entries run from the oldest day to the newest.
  EXPECT_LT(week["likes"][0]["date"].get<std::string>(),
            week["likes"][1]["date"].get<std::string>());
  // Energy adds up amounts, 10 + 20, where a count of rows would give 2.
  EXPECT_EQ(week["energy"][0]["value"], 30);
  EXPECT_EQ(week["comments"][0]["value"], 1);
  EXPECT_EQ(week["favorites"][0]["value"], 1);
  EXPECT_EQ(week["views"][0]["value"], 2);  // a visitor's read and a member's
  // Ninety days take in the like from 40 days ago as a third entry, and thirty days leave it out.
  // The week's result is already kept at this point, so this also shows that periods do not share
  // one.
  EXPECT_EQ(Trends("?period=90d")["likes"].size(), 3u);
  EXPECT_EQ(Trends("?period=30d")["likes"].size(), 2u);

  // Each author reads their own posts only; without activity, five empty
  // series.
  auto other = SignUp("other@example.com");
  std::int64_t theirs = Publish(other, "别人的");
  Exec("INSERT INTO post_likes (user_id, post_id, created_at) VALUES (105, $1, now())",
       db::Args(theirs));
  // Leaving the period out is allowed, while an empty one is refused further down.
  Reply mine = Do("GET", "/api/studio/trends", "", {.sid = other.sid, .csrf = false});
  ASSERT_EQ(mine.body["data"]["likes"].size(), 1u);
  EXPECT_EQ(mine.body["data"]["likes"][0]["value"], 1);
  auto quiet = SignUp("quiet@example.com");
  // Series without rows are present as empty arrays, not missing or null.
  Reply none = Do("GET", "/api/studio/trends", "", {.sid = quiet.sid, .csrf = false});
  EXPECT_EQ(none.body["data"], json({{"energy", json::array()},
                                     {"comments", json::array()},
                                     {"likes", json::array()},
                                     {"favorites", json::array()},
                                     {"views", json::array()}}));

  // "7" lacks its unit, "1y" is not among the supported periods, and the empty string is a period
  // that was given but says nothing.
  for (const std::string bad : {"1y", "7", ""}) {
    Reply r =
        Do("GET", "/api/studio/trends?period=" + bad, "", {.sid = author_.sid, .csrf = false});
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.body["message"], "无效的时间范围，支持 7d/30d/90d");
  }
  Reply page = Do("GET", "/studio/analytics", "", {.sid = author_.sid});
  // Looks at the most recent render the fixture recorded, so no other page may be requested
  // between the GET and this check.
  EXPECT_EQ(renderer_.calls.back().second["TrendsAvailable"], true);
}

// A result is kept a minute per author and period.
TEST_F(TrendsTest, ResultsAreKeptForAMinute) {
  comments::CommentRepo comments(db_.pool());
  energy::EnergyRepo energy(db_.pool());
  reactions::ReactionRepo likes(db_.pool());
  favorites::FavoriteRepo favorites(db_.pool());
  posts::PostRepo views(db_.pool());
  ManualClock clock;
  // Built by hand so that the manual clock, not real time, decides when a minute has passed.
  TrendsService trends(energy, comments, likes, favorites, views, clock);
  // Far enough back that a like inserted with now() is inside the range, so an empty answer can
  // only be a kept one.
  const std::string since = "2000-01-01";
  // This read is what puts the empty result in place, before the like exists.
  EXPECT_TRUE(trends.GetTrends(author_.id, since)->likes.empty());
  Exec("INSERT INTO post_likes (user_id, post_id, created_at) VALUES (101, $1, now())",
       db::Args(post_));
  clock.Advance(std::chrono::seconds(59));
  // The like is in the table by now, but at 59 seconds the earlier empty result still answers.
  EXPECT_TRUE(trends.GetTrends(author_.id, since)->likes.empty());
  EXPECT_EQ(trends.GetTrends(author_.id, "2000-01-02")->likes.size(), 1u);  // its own entry
  // 59 + 2 makes 61 seconds since the first read, just past the minute, so the table is read
  // again.
  clock.Advance(std::chrono::seconds(2));
  EXPECT_EQ(trends.GetTrends(author_.id, since)->likes.size(), 1u);
}

// A read that fails is kept by nobody: the same request gets the error, and
// the next one reads again rather than waiting on the failed read.
TEST_F(TrendsTest, AFailedReadIsNotKept) {
  comments::CommentRepo comments(db_.pool());
  energy::EnergyRepo energy(db_.pool());
  reactions::ReactionRepo likes(db_.pool());
  favorites::FavoriteRepo favorites(db_.pool());
  posts::PostRepo views(db_.pool());
  ManualClock clock;
  TrendsService trends(energy, comments, likes, favorites, views, clock);
  const std::string since = "2000-01-01";
  // With the table renamed, the query on likes fails while the tables of the other series stay in
  // place.
  db_.ExecRaw("ALTER TABLE post_likes RENAME TO post_likes_away");
  auto failed = trends.GetTrends(author_.id, since);
  ASSERT_FALSE(failed);
  // The message has to name the series that failed, here the likes.
  EXPECT_NE(failed.error().message().find("查询点赞趋势"), std::string::npos)
      << failed.error().message();
  // The name must be back before the insert, which uses it.
  db_.ExecRaw("ALTER TABLE post_likes_away RENAME TO post_likes");
  Exec("INSERT INTO post_likes (user_id, post_id, created_at) VALUES (101, $1, now())",
       db::Args(post_));
  // The clock has not moved since the failure, so a kept error would still be returned here. The
  // one like shows that the table was really read.
  auto read = trends.GetTrends(author_.id, since);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->likes.size(), 1u);
}

}  // namespace
}  // namespace lv::trends
