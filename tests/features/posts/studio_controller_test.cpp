// The creator studio's pages and read API through the real route table.
#include <gtest/gtest.h>

#include "support/app_fixture.h"

namespace lv::posts {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Drives the studio as a signed-in author. Pages are checked by the template name and data that
// the renderer recorded, API calls by their JSON reply.
class StudioTest : public ::lv::testing::AppFixture {
 protected:
  // The base SetUp has to run first, since the settings and the sign-up below rely on what it
  // prepares. With audit.enabled on, a submitted post is expected to wait as pending, which the
  // overview counts check.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
    author_ = SignUp("author@example.com");
  }
  // Creates a post through the API, as the author. It stays a draft until a test submits it.
  std::int64_t Write(const std::string& title) {
    Reply r = Do("POST", "/api/studio/posts", json({{"title", title}, {"body", "b"}}).dump(),
                 {.sid = author_.sid});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["data"]["id"].get<std::int64_t>();
  }
  // Renders `path` as the author; returns the page data.
  json Page(const std::string& path, const std::string& want_template) {
    Reply r = Do("GET", path, "", {.sid = author_.sid});
    EXPECT_EQ(r.status, 200) << path;
    // The renderer keeps every call it gets, so the page just requested is the last entry.
    EXPECT_EQ(renderer_.calls.back().first, want_template) << path;
    return renderer_.calls.back().second;
  }

  Account author_;
};

TEST_F(StudioTest, PagesShowTheAuthorsCountsAndLists) {
  Write("草稿一");
  Write("草稿二");
  // Submitting one post of three gives the split that the counts below rely on: two drafts and one
  // pending.
  std::int64_t submitted = Write("待审");
  ASSERT_EQ(Do("POST", "/api/studio/posts/" + std::to_string(submitted) + "/submit", "",
               {.sid = author_.sid})
                .status,
            200);
  // A post by someone else. If the counts or lists were not limited to the caller, the totals of 3
  // below would become 4.
  auto other = SignUp("other@example.com");
  Do("POST", "/api/studio/posts", json({{"title", "别人的"}, {"body", "b"}}).dump(),
     {.sid = other.sid});

  json overview = Page("/studio", "studio/overview.html");
  EXPECT_EQ(overview["ActiveTab"], "overview");
  EXPECT_EQ(overview["ExtraCSS"], "/static/css/studio.css");
  EXPECT_EQ(overview["Overview"]["total_posts"], 3);
  EXPECT_EQ(overview["Overview"]["draft_count"], 2);
  EXPECT_EQ(overview["Overview"]["pending_count"], 1);

  // A page size of 0 falls back to 20, so the two drafts fit on one page. The status filter
  // narrows the list to 2 but leaves the overview at 3.
  json posts = Page("/studio/posts?status=draft&page_size=0", "studio/posts.html");
  EXPECT_EQ(posts["Total"], 2);
  EXPECT_EQ(posts["PageSize"], 20);
  EXPECT_EQ(posts["TotalPages"], 1);
  EXPECT_EQ(posts["CurrentStatus"], "draft");
  EXPECT_EQ(posts["Overview"]["total_posts"], 3);
  EXPECT_EQ(Page("/studio/posts", "studio/posts.html")["Total"], 3);

  // With one post per page, page 2 holds the second of the two drafts, while Total still counts
  // both. Unlike the posts page, this one carries no Overview.
  json drafts = Page("/studio/drafts?page=2&page_size=1", "studio/drafts.html");
  EXPECT_EQ(drafts["Total"], 2);
  EXPECT_EQ(drafts["Posts"].size(), 1u);
  EXPECT_EQ(drafts["Page"], 2);
  EXPECT_FALSE(drafts.contains("Overview"));

  json analytics = Page("/studio/analytics", "studio/analytics.html");
  EXPECT_EQ(analytics["Overview"]["draft_count"], 2);
  EXPECT_EQ(analytics["TrendsAvailable"], true);

  // The JSON list follows the same rules as the page: size 0 becomes 20, and all three posts count
  // when no status is given.
  Reply list = Do("GET", "/api/studio/posts?page_size=0", "", {.sid = author_.sid});
  EXPECT_EQ(list.body["data"]["page_size"], 20);
  EXPECT_EQ(list.body["data"]["total"], 3);
  EXPECT_EQ(Do("GET", "/api/studio/overview", "", {.sid = author_.sid}).body["data"]["total_posts"],
            3);
}

TEST_F(StudioTest, EditorOpensOnlyPostsTheCallerMayEdit) {
  std::int64_t id = Write("我的");
  auto other = SignUp("other@example.com");
  auto moderator = SignUp("mod@example.com", "moderator");
  const std::string path = "/studio/write?id=" + std::to_string(id);
  // A stranger gets the not-found page rather than a 403, the same answer as for a post that does
  // not exist.
  EXPECT_EQ(Do("GET", path, "", {.sid = other.sid}).status, 404);
  EXPECT_EQ(renderer_.calls.back().first, "posts/404.html");
  // Uses Do and not Page, because Page sends the author's session. A moderator may open a post
  // written by someone else.
  EXPECT_EQ(Do("GET", path, "", {.sid = moderator.sid}).status, 200);
  EXPECT_EQ(renderer_.calls.back().second["Title"], "编辑文章 - 创作中心");
  EXPECT_EQ(renderer_.calls.back().second["Post"]["id"], id);
  // An id that is not a number opens the editor for a new post instead of failing; the title tells
  // the two uses apart.
  EXPECT_EQ(Page("/studio/write?id=abc", "studio/write.html")["Title"], "写文章 - 创作中心");
}

TEST_F(StudioTest, TrendsNeedOnlyASession) {
  auto banned = SignUp("banned@example.com", "user", 10, "banned");
  // Sent without a CSRF token and by a banned member, yet it succeeds: a valid session is all that
  // this read needs.
  Reply r = Do("GET", "/api/studio/trends?period=7d", "", {.sid = banned.sid, .csrf = false});
  EXPECT_EQ(r.status, 200) << r.text;
  // The account has written nothing, and likes must still be an array, not null.
  EXPECT_TRUE(r.body["data"]["likes"].is_array());
  // With no session at all the answer is 401, unlike the 403 for the banned member's write below.
  EXPECT_EQ(Do("GET", "/api/studio/trends", "", {.csrf = false}).status, 401);
  // A banned member may read but not write.
  EXPECT_EQ(Do("POST", "/api/studio/posts", json({{"title", "t"}, {"body", "b"}}).dump(),
               {.sid = banned.sid})
                .status,
            403);
}

}  // namespace
}  // namespace lv::posts
