// Posts over HTTP: the author API, moderation, the public list and detail,
// the pages and view counting, through the real route table.
#include <gtest/gtest.h>

#include "features/posts/post_controller.h"
#include "support/app_fixture.h"

namespace lv::posts {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Sends HTTP requests through the app's routes and checks the status, the message, the JSON data
// or the data given to the page template, reading the database directly where the stored value
// matters. A test signs up accounts, creates posts with Write, and passes an account's sid to
// choose who is asking. SetUp switches audit.enabled off, so a new post is published at once; a
// test that needs a draft switches it on before calling Write. Page checks look at the newest
// entry of renderer_.calls, so they must directly follow the request they judge.
class PostAPITest : public ::lv::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(settings_->SetBool("audit.enabled", false));
  }

  static std::string PostBody(const std::string& title, const std::string& body = "正文",
                              json extra = json::object()) {
    // Title and body are set last, so they replace keys of the same name in extra; extra is taken
    // by value, which leaves the caller's object unchanged.
    extra["title"] = title;
    extra["body"] = body;
    return extra.dump();
  }
  // Creates a post as `sid`; returns its id.
  std::int64_t Write(const std::string& sid, const std::string& title,
                     json extra = json::object()) {
    Reply r =
        Do("POST", "/api/studio/posts", PostBody(title, "正文", std::move(extra)), {.sid = sid});
    // ASSERT_ macros need a void function, so a refused create is reported here and execution goes
    // on; the id lookup below then throws on the null value and ends the test.
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["data"]["id"].get<std::int64_t>();
  }
  // Reads the row itself, so the result does not depend on what a reader may see. An unknown id
  // gives an empty string.
  std::string StatusOf(std::int64_t id) {
    auto row = db_.pool().ExecOne("SELECT status FROM posts WHERE id = $1", db::Args(id));
    return row ? (*row)[0].c_str() : "";
  }
  // Gives -1 for an unknown id, which keeps a missing row apart from a post with 0 views.
  std::int64_t ViewsOf(std::int64_t id) {
    auto row = db_.pool().ExecOne("SELECT views_count FROM posts WHERE id = $1", db::Args(id));
    return row ? (*row)[0].as<std::int64_t>() : -1;
  }
  std::string Path(std::int64_t id, const std::string& suffix = "") {
    return "/posts/" + std::to_string(id) + suffix;
  }
  // A request that renders no page, such as a redirect, leaves the previous entry in place. The
  // json is const, so looking up an absent key with [] is undefined rather than null; check the
  // template first where the page could differ.
  const json& LastPage() { return renderer_.calls.back().second; }
  const std::string& LastTemplate() { return renderer_.calls.back().first; }
};

TEST_F(PostAPITest, AuthorAPIValidationAndMessages) {
  auto newbie = SignUp("newbie@example.com", "user", 0);
  // The body is not JSON, yet the answer is the 403 about experience: the right to post is decided
  // before the body is parsed.
  Reply r = Do("POST", "/api/studio/posts", "not json", {.sid = newbie.sid});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["message"], "经验不足，Lv1 解锁投稿");

  auto author = SignUp("author@example.com");
  // The third body carries a title of 201 letters and gets the same message as an empty title;
  // together with the 200 letters accepted further down, this fixes the limit from both sides. The
  // last case is a well-formed time in the past, which falls short of the 30 minute lead.
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"{}", 400, "标题和正文不能为空"},
      {PostBody(""), 400, "标题和正文不能为空"},
      {PostBody(std::string(201 * 3, 'a').substr(0, 201)), 400, "标题和正文不能为空"},
      {PostBody("标题", ""), 400, "标题和正文不能为空"},
      {PostBody("标题", "b", {{"scheduled_at", "2000-01-01T00:00:00Z"}}), 400,
       "定时发布时间至少需晚于当前 30 分钟"},
  };
  for (const auto& c : cases) {
    Reply reply = Do("POST", "/api/studio/posts", c.body, {.sid = author.sid});
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body["message"], c.message) << c.body;
  }
  Reply ok = Do("POST", "/api/studio/posts",
                PostBody(std::string(200, 'a'), "# 你好", {{"tags", "Web Dev, cpp"}}),
                {.sid = author.sid});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "发布成功");
  EXPECT_EQ(ok.body["data"]["status"], "approved");
  // The excerpt is plain text: the Markdown heading mark of "# 你好" is gone.
  EXPECT_EQ(ok.body["data"]["excerpt"], "你好");

  // Published at once: listed by the API and shown on the post page with its tags.
  Reply list = Do("GET", "/api/posts", "", {.csrf = false});
  // A total of 1 also shows that none of the refused requests above stored a post.
  EXPECT_EQ(list.body["data"]["total"], 1);
  EXPECT_EQ(Do("GET", Path(ok.body["data"]["id"])).status, 200);
  ASSERT_EQ(LastTemplate(), "posts/show.html");
  // Tags are split at the comma and not at the space: "Web Dev, cpp" gives two tags, not three.
  EXPECT_EQ(LastPage()["Tags"].size(), 2u);
}

TEST_F(PostAPITest, OwnershipOfTheAuthorAPI) {
  auto author = SignUp("author@example.com");
  auto other = SignUp("other@example.com");
  auto moderator = SignUp("mod@example.com", "moderator");
  // With review on, Write leaves a draft. The submit steps below depend on that, since a post
  // published at once would be refused there.
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  std::int64_t id = Write(author.sid, "原文");
  std::string api = "/api/studio/posts/" + std::to_string(id);

  Reply denied = Do("PUT", api, PostBody("改"), {.sid = other.sid});
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body["message"], "无权操作此帖子");
  // An id that is not a number is reported as invalid, while a well-formed id without a post gives
  // 404 on the next request.
  EXPECT_EQ(Do("PUT", "/api/studio/posts/abc", PostBody("改"), {.sid = author.sid}).body["message"],
            "无效的帖子 ID");
  EXPECT_EQ(Do("PUT", "/api/studio/posts/999999", PostBody("改"), {.sid = author.sid}).status, 404);

  // Staff may edit and submit through the studio, but not through the member submit.
  EXPECT_EQ(Do("PUT", api, PostBody("版主改"), {.sid = moderator.sid}).body["message"], "编辑成功");
  Reply member_submit =
      Do("POST", "/api/posts/" + std::to_string(id) + "/submit", "", {.sid = moderator.sid});
  EXPECT_EQ(member_submit.status, 403);
  EXPECT_EQ(Do("POST", api + "/submit", "", {.sid = moderator.sid}).body["message"], "已提交审核");
  EXPECT_EQ(StatusOf(id), "pending");
  // The moderator's submit has already made the post pending, so the author passes the ownership
  // check here and fails on the status rule instead.
  Reply again = Do("POST", "/api/posts/" + std::to_string(id) + "/submit", "", {.sid = author.sid});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body["message"], "仅草稿和已退回帖子可提交审核");
  EXPECT_EQ(Do("DELETE", api, "", {.sid = moderator.sid}).body["message"], "删除成功");
  // The moderator's delete already took the post away, so even its author now gets 404.
  EXPECT_EQ(Do("DELETE", api, "", {.sid = author.sid}).status, 404);
}

TEST_F(PostAPITest, ModerationPerRole) {
  auto author = SignUp("author@example.com");
  auto moderator = SignUp("mod@example.com", "moderator");
  auto admin = SignUp("admin@example.com", "admin");
  // The post has to start as a draft: the first table row expects approval to fail because nothing
  // is waiting for review yet.
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  std::int64_t id = Write(author.sid, "待审");
  std::string api = "/api/admin/posts/" + std::to_string(id);

  // Moderators count as staff in the studio, but approving takes more than that role; the same
  // moderator may still open the list page at the end of this test.
  Reply refused = Do("POST", api + "/approve", "", {.sid = moderator.sid});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["message"], "权限不足");

  // The rows run in order against one post, and the refusals come first so that it is still an
  // unpinned draft when the pin row is reached. Unpin then removes that pin.
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {api + "/approve", "", 400, "仅待审核帖子可通过"},
      {api + "/reject", "{}", 400, "请填写退回理由"},
      {api + "/lock", R"({"reason":""})", 400, "请填写锁定理由"},
      {api + "/unlock", "", 400, "仅锁定状态可解锁"},
      {api + "/pin", R"({"pin_type":"top"})", 400, "无效的置顶类型"},
      {"/api/admin/posts/999999/pin", R"({"pin_type":"global"})", 500, "置顶失败"},
      {"/api/admin/posts/999999/restore", "", 400, "帖子不存在"},
      {"/api/admin/posts/x/approve", "", 400, "无效的帖子 ID"},
      {api + "/pin", R"({"pin_type":"global"})", 200, "已置顶"},
      {api + "/unpin", "", 200, "已取消置顶"},
  };
  for (const auto& c : cases) {
    Reply r = Do("POST", c.path, c.body, {.sid = admin.sid});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(r.body["message"], c.message) << c.path << " " << c.body;
  }
  // Moves the draft to pending, the state both following requests need: a lock is refused in it,
  // and an approval is accepted only from it.
  ASSERT_EQ(Do("POST", "/api/posts/" + std::to_string(id) + "/submit", "", {.sid = author.sid})
                .body["message"],
            "已提交审核");
  // Unlike the lock row in the table, this request gives a reason, so it gets past that check and
  // meets the status rule.
  EXPECT_EQ(Do("POST", api + "/lock", R"({"reason":"x"})", {.sid = admin.sid}).body["message"],
            "待审核帖子不允许锁定");
  EXPECT_EQ(Do("POST", api + "/approve", "", {.sid = admin.sid}).body["message"], "审核通过");
  EXPECT_EQ(StatusOf(id), "approved");

  // The back-office list is a moderator page.
  EXPECT_EQ(Do("GET", "/admin/posts?page_size=500", "", {.sid = moderator.sid}).status, 200);
  ASSERT_EQ(LastTemplate(), "admin/posts/index.html");
  EXPECT_EQ(LastPage()["TotalPages"], 1);
  EXPECT_EQ(LastPage()["Posts"].size(), 1u);
  // The page receives a map from status codes to labels; it has an entry for pending although the
  // single listed post is approved by now.
  EXPECT_EQ(LastPage()["StatusNames"]["pending"], "待审核");
}

TEST_F(PostAPITest, ListAndDetailJSON) {
  auto author = SignUp("author@example.com");
  for (int i = 0; i < 23; ++i) Write(author.sid, "帖子" + std::to_string(i));
  // A page_size of 0 falls back to 20. Of the 23 posts, page 1 takes 20 and page 2 the remaining
  // 3, which makes 2 pages.
  Reply page = Do("GET", "/api/posts?page=2&page_size=0", "", {.csrf = false});
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["data"]["items"].size(), 3u);
  EXPECT_EQ(page.body["data"]["total"], 23);
  EXPECT_EQ(page.body["data"]["page"], 2);
  EXPECT_EQ(page.body["data"]["total_pages"], 2);
  EXPECT_EQ(page.body["data"]["items"][0]["author_name"].is_string(), true);
  EXPECT_TRUE(page.body["data"]["items"][0].contains("body"));

  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  std::int64_t draft = Write(author.sid, "草稿 [vexa:poll:42]");
  // Without a session the draft gets the same 404 text as a post that does not exist, so the
  // answer does not reveal that it is there.
  Reply hidden = Do("GET", "/api/posts/" + std::to_string(draft));
  EXPECT_EQ(hidden.status, 404);
  EXPECT_EQ(hidden.body["message"], "帖子不存在");
  // The public API reads the session: the author reads the draft.
  EXPECT_EQ(Do("GET", "/api/posts/" + std::to_string(draft), "", {.sid = author.sid}).status, 200);
  EXPECT_EQ(Do("GET", "/api/posts/abc").body["message"], "无效的帖子 ID");

  // Writes straight to the table to set the body and the published status in one step, without the
  // submit and approve requests.
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET body = 'x [vexa:poll:42]', status = 'approved' "
                      "WHERE id = $1",
                      db::Args(draft)));
  Reply shown = Do("GET", "/api/posts/" + std::to_string(draft));
  ASSERT_EQ(shown.status, 200);
  // The stored text holds the marker [vexa:poll:42]; the API returns it expanded into markup that
  // carries the 42 as an attribute.
  EXPECT_NE(shown.body["data"]["body"].get<std::string>().find("data-vexa-id=\"42\""),
            std::string::npos);
}

TEST_F(PostAPITest, DetailPageAccessAndViewCounting) {
  auto author = SignUp("author@example.com");
  auto other = SignUp("other@example.com");
  auto moderator = SignUp("mod@example.com", "moderator");
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  std::int64_t draft = Write(author.sid, "草稿");

  // A visitor without a session is sent to log in and brought back by the escaped path, because
  // the draft could be theirs. A signed-in stranger gets the 404 page instead.
  Reply anonymous = Do("GET", Path(draft));
  EXPECT_EQ(anonymous.status, 302);
  EXPECT_EQ(anonymous.location, "/auth/login?redirect=" + http::QueryEscape(Path(draft)));
  EXPECT_EQ(Do("GET", Path(draft), "", {.sid = other.sid}).status, 404);
  EXPECT_EQ(LastTemplate(), "posts/404.html");
  for (const auto& sid : {author.sid, moderator.sid}) {
    EXPECT_EQ(Do("GET", Path(draft), "", {.sid = sid}).status, 200);
    EXPECT_EQ(LastPage()["StatusNames"]["draft"], "草稿");
  }
  // Four requests for the draft have been made by now, two of them shown the post, and none
  // counted as a view.
  EXPECT_EQ(ViewsOf(draft), 0);
  EXPECT_EQ(Do("GET", "/posts/abc").status, 404);

  ASSERT_TRUE(settings_->SetBool("audit.enabled", false));
  std::int64_t live = Write(author.sid, "公开");
  Reply first = Do("GET", Path(live));
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.set_cookies.size(), 1u);
  std::smatch m;
  // Max-Age is 30 days: 30 * 86400 = 2592000 seconds. The match keeps iterators into the cookie
  // string, so first must stay alive and unchanged until m[1] has been read below.
  ASSERT_TRUE(std::regex_search(first.set_cookies[0], m,
                                std::regex("^visitor_id=([0-9a-f]{32}); Path=/; Max-Age=2592000; "
                                           "HttpOnly$")))
      << first.set_cookies[0];
  // Sends the issued id back: it is accepted without a new cookie, and the second visit leaves the
  // count at 1.
  Reply again = Do("GET", Path(live), "", {.cookies = "visitor_id=" + m[1].str()});
  EXPECT_TRUE(again.set_cookies.empty());
  EXPECT_EQ(ViewsOf(live), 1);
  EXPECT_EQ(LastPage()["OgURL"], "https://site.example" + Path(live));
  EXPECT_EQ(LastPage()["UID"], 0);

  // A visitor id this server did not issue is replaced, not logged.
  for (const std::string& forged :
       {std::string(65, 'x'), std::string("ABCDEF0123456789ABCDEF0123456789"), std::string("1"),
        std::string(32, 'g')}) {
    // Each value breaks the format of 32 lowercase hex digits in its own way: too long, upper
    // case, too short, and a letter outside a to f.
    Reply r = Do("GET", Path(live), "", {.cookies = "visitor_id=" + forged});
    ASSERT_EQ(r.set_cookies.size(), 1u) << forged;
    // The semicolon makes this compare the whole value. Without it, the forged id "1" would match
    // a fresh id that happens to begin with 1.
    EXPECT_FALSE(r.set_cookies[0].starts_with("visitor_id=" + forged + ";")) << forged;
    EXPECT_TRUE(std::regex_search(r.set_cookies[0], std::regex("^visitor_id=[0-9a-f]{32};")))
        << forged;
  }
}

TEST_F(PostAPITest, HomePageCacheIsClearedByPostChanges) {
  auto author = SignUp("author@example.com");
  auto admin = SignUp("admin@example.com", "admin");
  // Each call also fills the cache again, so the next count can only differ if something cleared
  // it in between.
  auto home_count = [this] {
    EXPECT_EQ(Do("GET", "/").status, 200);
    EXPECT_EQ(LastTemplate(), "home/index.html");
    return LastPage()["PostCount"].get<std::int64_t>();
  };
  // Stores a count of 0 first; otherwise the 1 expected after the create would prove nothing about
  // clearing.
  EXPECT_EQ(home_count(), 0);
  std::int64_t id = Write(author.sid, "一");
  EXPECT_EQ(home_count(), 1);  // create clears the cache
  ASSERT_TRUE(settings_->SetBool("audit.enabled", true));
  std::int64_t draft = Write(author.sid, "二");
  // Sets the status behind the application's back, so the approval below is the request under test
  // for the step from 1 to 2.
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET status = 'pending' WHERE id = $1", db::Args(draft)));
  EXPECT_EQ(home_count(), 1);
  EXPECT_EQ(
      Do("POST", "/api/admin/posts/" + std::to_string(draft) + "/approve", "", {.sid = admin.sid})
          .status,
      200);
  EXPECT_EQ(home_count(), 2);
  EXPECT_EQ(Do("DELETE", "/api/studio/posts/" + std::to_string(id), "", {.sid = author.sid}).status,
            200);
  EXPECT_EQ(home_count(), 1);
  EXPECT_EQ(LastPage()["Posts"].size(), 1u);
  EXPECT_TRUE(LastPage()["CategoryNav"].is_array());
}

// Only the first image counts, a relative address gets https, the host and a single slash whether
// or not it began with one, a full address stays as it is, and text without an image gives an
// empty string.
TEST(OgImage, AbsoluteAddressOfTheFirstImage) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {"![a](uploads/x.png) ![b](/y.png)", "https://h.example/uploads/x.png"},
      {"text ![a](/u.png)", "https://h.example/u.png"},
      {"![a](https://cdn.example/p.png)", "https://cdn.example/p.png"},
      {"no image", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OgImageFor(c.body, "h.example"), c.want) << c.body;
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// Page numbers at the ends of the 64-bit range are answered like any other.
TEST_F(PostAPITest, ExtremePageNumbersAreAnsweredNormally) {
  auto author = SignUp("author@example.com");
  auto admin = SignUp("admin@example.com", "admin");
  // The tag is needed for /tags/cpp to have a page to show.
  Write(author.sid, "一篇", {{"tags", "cpp"}});
  // The two ends of the range would overflow a plain (page - 1) * size: with the largest number
  // and a size of 100, the offset is far beyond 64 bits.
  for (const char* page : {"9223372036854775807", "-9223372036854775808", "0"}) {
    for (const std::string path : {"/api/posts?page=", "/posts?page=", "/tags/cpp?page=",
                                   "/admin/posts?page=", "/studio/posts?page="}) {
      // One admin session serves all five paths, as the back-office and studio pages are not open
      // to visitors.
      Reply r = Do("GET", path + page + "&page_size=100", "", {.sid = admin.sid});
      EXPECT_EQ(r.status, 200) << path << page;
    }
  }
  Reply last = Do("GET", "/api/posts?page=9223372036854775807");
  // A page past the end is empty but still reports the true total.
  EXPECT_EQ(last.body["data"]["items"].size(), 0u);
  EXPECT_EQ(last.body["data"]["total"], 1);
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// What each reader gets of a published post with a revision waiting and a
// lock, and of a post published for later: only the author and staff see
// the private state and the early post.
TEST_F(PostAPITest, PrivateStateAndEarlyPostsStayWithTheAuthorAndStaff) {
  auto author = SignUp("author@example.com");
  auto member = SignUp("member@example.com");
  auto moderator = SignUp("mod@example.com", "moderator");
  std::int64_t live = Write(author.sid, "已发布");
  // Editing a published post stores a waiting revision, which supplies pending_title and
  // pending_body. This must come before the lock below, because a locked post refuses edits.
  ASSERT_EQ(Do("PUT", "/api/studio/posts/" + std::to_string(live), PostBody("未审修订", "未审正文"),
               {.sid = author.sid})
                .status,
            200);
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET is_locked = true, lock_reason = '内部原因' "
                      "WHERE id = $1",
                      db::Args(live)));
  // Created without a schedule and moved two hours ahead in the table, so the post is approved but
  // not yet due.
  std::int64_t early = Write(author.sid, "定时");
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET scheduled_at = NOW() + interval '2 hours' "
                      "WHERE id = $1",
                      db::Args(early)));
  // The fixed id 900 lets the next statement link the tag to the early post, and the slug is what
  // the tag page is requested by.
  ASSERT_TRUE(
      db_.pool().Exec("INSERT INTO tags (id, name, slug, created_at) "
                      "VALUES (900, '定时标签', 'dingshi', NOW())"));
  ASSERT_TRUE(
      db_.pool().Exec("INSERT INTO post_tags (post_id, tag_id) VALUES ($1, 900)", db::Args(early)));

  struct Case {
    const char* reader;
    std::string sid;
    bool insider;
  };
  const Case cases[] = {{"visitor", "", false},
                        {"member", member.sid, false},
                        {"author", author.sid, true},
                        {"moderator", moderator.sid, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    Reply detail = Do("GET", "/api/posts/" + std::to_string(live), "", {.sid = c.sid});
    ASSERT_EQ(detail.status, 200);
    // For outsiders the keys must be missing altogether; an empty or null value would still fail
    // this check.
    for (const char* key : {"pending_title", "pending_body", "lock_reason"}) {
      EXPECT_EQ(detail.body["data"].contains(key), c.insider) << key;
    }
    // The list is the same for everyone: even the author and staff, who can open the early post
    // directly, do not find it or any pending title here.
    Reply list = Do("GET", "/api/posts", "", {.sid = c.sid});
    for (const auto& item : list.body["data"]["items"]) {
      EXPECT_FALSE(item.contains("pending_title"));
      EXPECT_NE(item["id"], early);
    }
    EXPECT_EQ(Do("GET", "/api/posts/" + std::to_string(early), "", {.sid = c.sid}).status,
              c.insider ? 200 : 404);
    Reply page = Do("GET", Path(early), "", {.sid = c.sid});
    // A redirect renders nothing, so the template is checked only for signed-in readers; for the
    // visitor it would be left over from an earlier request.
    if (c.sid.empty()) {
      EXPECT_EQ(page.status, 302);  // to the login page
    } else {
      EXPECT_EQ(LastTemplate(), c.insider ? "posts/show.html" : "posts/404.html");
    }
    Do("GET", "/tags/dingshi", "", {.sid = c.sid});
    EXPECT_EQ(LastPage()["Posts"].size(), 0u);  // tag pages list published posts only
  }
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// On a published post, a new category, reprint source, declaration and tags
// wait with the revision: live only once staff approve it, never if they
// send it back.
TEST_F(PostAPITest, ReviewedFieldsOfAPublishedPostWaitWithTheRevision) {
  auto author = SignUp("author@example.com");
  auto admin = SignUp("admin@example.com", "admin");
  std::int64_t id = Write(author.sid, "已发布", {{"tags", "旧标签"}});
  // Sends the same source and declaration each time, neither of which the post had at creation, so
  // their presence in a later read shows that a revision went live.
  auto edit = [&](const std::string& title, const std::string& tags) {
    return Do("PUT", "/api/studio/posts/" + std::to_string(id),
              PostBody(title, "新正文",
                       {{"tags", tags},
                        {"visibility", "public"},
                        {"reprint_source", "https://src.example/a"},
                        {"declaration", "opinion"}}),
              {.sid = author.sid});
  };
  // True when the tag's page exists and counts exactly one post. The template is compared first,
  // so Total is read only from the page that has it.
  auto tagged = [&](const std::string& slug) {
    Do("GET", "/tags/" + slug);
    return LastTemplate() == "tags/detail.html" && LastPage()["Total"] == 1;
  };
  ASSERT_EQ(edit("修订一", "新标签").status, 200);
  // Read without a session, so this is the public view of the post while the revision waits.
  json live = Do("GET", "/api/posts/" + std::to_string(id)).body["data"];
  EXPECT_FALSE(live.contains("declaration"));
  EXPECT_FALSE(live.contains("reprint_source"));
  EXPECT_TRUE(tagged("旧标签"));
  EXPECT_FALSE(tagged("新标签"));

  // Sent back: nothing of it goes live.
  ASSERT_EQ(Do("POST", "/api/admin/posts/" + std::to_string(id) + "/reject",
               R"({"reason":"不合适"})", {.sid = admin.sid})
                .status,
            200);
  // The post is still served after the rejection: only the revision was dropped.
  EXPECT_FALSE(Do("GET", "/api/posts/" + std::to_string(id)).body["data"].contains("declaration"));
  EXPECT_TRUE(tagged("旧标签"));

  // The rejection discarded the first revision, so there is nothing to approve until the author
  // edits again.
  ASSERT_EQ(edit("修订二", "新标签").status, 200);
  ASSERT_EQ(
      Do("POST", "/api/admin/posts/" + std::to_string(id) + "/approve", "", {.sid = admin.sid})
          .status,
      200);
  live = Do("GET", "/api/posts/" + std::to_string(id)).body["data"];
  EXPECT_EQ(live["title"], "修订二");
  EXPECT_EQ(live["declaration"], "opinion");
  EXPECT_EQ(live["reprint_source"], "https://src.example/a");
  EXPECT_FALSE(live.contains("pending_tags"));
  EXPECT_TRUE(tagged("新标签"));
  // Approval replaces the tags rather than adding to them: the post leaves the old tag's page.
  EXPECT_FALSE(tagged("旧标签"));
}

}  // namespace
}  // namespace lv::posts
