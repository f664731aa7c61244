// Comments through the real route table over PostgreSQL: threads and reply
// naming, who is notified, mentions, deletion rules, bad input, the admin
// list, the member search, and counters under concurrent requests.
#include <gtest/gtest.h>

#include "features/comments/mentions.h"
#include "support/community.h"

namespace lv::comments {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Sends comment requests through the fixture's Do and checks both the JSON that comes back and the
// rows left in PostgreSQL. SetUp makes two named members and one post by author_, and the tests
// build their threads on that post. Comment and ReplyTo do the writing, and IdOf takes the new id
// from their answers, which later paths need to address the comment. CommentsCount and Notices
// read the tables directly, so that stored counters and notifications are checked apart from what
// the endpoints report. MentionCandidates is tested as a plain function, without the fixture.
class CommentAPITest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = SignUp("author@example.com");
    reader_ = SignUp("reader@example.com");
    Exec("UPDATE users SET username = '作者' WHERE id = $1", db::Args(author_.id));
    Exec("UPDATE users SET username = '读者' WHERE id = $1", db::Args(reader_.id));
    post_ = Publish(author_);
  }

  // Building the body with json and dump() escapes quotes, newlines and the like, so tests may
  // pass any UTF-8 text. The answer comes back unchecked; refusals are returned in the same way as
  // successes.
  Reply Comment(const Account& who, std::int64_t post, const std::string& body) {
    return Do("POST", "/api/posts/" + std::to_string(post) + "/comments",
              json({{"body", body}}).dump(), {.sid = who.sid});
  }
  Reply ReplyTo(const Account& who, std::int64_t parent, const std::string& body) {
    return Do("POST", "/api/comments/" + std::to_string(parent) + "/reply",
              json({{"body", body}}).dump(), {.sid = who.sid});
  }
  // Call this only on a successful answer. The body is const here, and nlohmann's const operator[]
  // does not insert a missing key: looking one up is undefined behaviour, not a null.
  static std::int64_t IdOf(const Reply& r) { return r.body["data"]["id"].get<std::int64_t>(); }
  std::int64_t CommentsCount(std::int64_t post) {
    return Number("SELECT comments_count FROM posts WHERE id = $1", db::Args(post));
  }
  // "type:content" of every notification of `uid`, oldest first.
  std::vector<std::string> Notices(std::int64_t uid) {
    // Type and text are joined in SQL so that one vector comparison checks kind, wording, order
    // and number of rows together. An unexpected extra notification fails the test just as a
    // missing one does.
    auto rows = db_.pool().Exec(
        "SELECT notify_type || ':' || content FROM notifications WHERE user_id = $1 ORDER BY id",
        db::Args(uid));
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r[0].c_str());
    return out;
  }

  Account author_, reader_;
  std::int64_t post_ = 0;
};

// Builds a chain of three: reader_ writes the root, third answers the root, author_ answers third.
// If their ids were 1, 2 and 3, the last one would have parent_id 2 but root_id 1, so the thread
// stays flat under its root while still recording whom it answers.
TEST_F(CommentAPITest, ThreadsStayTwoLevelsAndNameWhomAReplyAnswers) {
  auto third = SignUp("third@example.com");
  Exec("UPDATE users SET username = '路人' WHERE id = $1", db::Args(third.id));

  Reply root = Comment(reader_, post_, "  第一条评论  ");
  ASSERT_EQ(root.status, 200) << root.text;
  EXPECT_EQ(root.body["data"]["body"], "  第一条评论  ");  // stored as written
  EXPECT_EQ(root.body["data"]["root_id"], IdOf(root));
  EXPECT_TRUE(root.body["data"]["parent_id"].is_null());
  EXPECT_EQ(root.body["data"]["author_name"], "读者");

  Reply first = ReplyTo(third, IdOf(root), "回复根");
  ASSERT_EQ(first.status, 200) << first.text;
  Reply second = ReplyTo(author_, IdOf(first), "回复回复");
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(second.body["data"]["root_id"], IdOf(root));
  EXPECT_EQ(second.body["data"]["parent_id"], IdOf(first));
  EXPECT_EQ(second.body["data"]["reply_to_uid"], third.id);
  EXPECT_EQ(second.body["data"]["reply_to_name"], "路人");

  std::string base = "/api/posts/" + std::to_string(post_) + "/comments";
  // A page_size of 0 must not reach the paging as it is: the root is still listed and total_pages
  // is 1, where a literal 0 would give an empty page and a division by zero.
  Reply roots = Do("GET", base + "?page_size=0", "", {.csrf = false});
  ASSERT_EQ(roots.status, 200) << roots.text;
  ASSERT_EQ(roots.body["data"]["items"].size(), 1u);
  EXPECT_EQ(roots.body["data"]["items"][0]["replies_count"], 2);
  EXPECT_EQ(roots.body["data"]["total_pages"], 1);

  Reply replies =
      Do("GET", base + "/" + std::to_string(IdOf(root)) + "/replies", "", {.csrf = false});
  ASSERT_EQ(replies.status, 200) << replies.text;
  const json& list = replies.body["data"]["replies"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["reply_to_name"], "读者");
  EXPECT_EQ(list[1]["reply_to_name"], "路人");
  EXPECT_EQ(CommentsCount(post_), 3);

  // Paged replies; a root of another post is not found under this one.
  Reply page2 = Do("GET", base + "/" + std::to_string(IdOf(root)) + "/replies?page=2&page_size=1",
                   "", {.csrf = false});
  ASSERT_EQ(page2.status, 200);
  EXPECT_EQ(page2.body["data"]["replies"][0]["id"], IdOf(second));
  EXPECT_EQ(page2.body["data"]["total"], 2);
  std::int64_t other = Publish(author_, "另一篇");
  Reply wrong = Do("GET",
                   "/api/posts/" + std::to_string(other) + "/comments/" +
                       std::to_string(IdOf(root)) + "/replies",
                   "", {.csrf = false});
  EXPECT_EQ(wrong.status, 404);
  // The id is valid and lies under the right post, but it belongs to a reply, and only a root's id
  // opens a reply list.
  Reply of_reply =
      Do("GET", base + "/" + std::to_string(IdOf(first)) + "/replies", "", {.csrf = false});
  EXPECT_EQ(of_reply.status, 404);
}

TEST_F(CommentAPITest, NotifiesAuthorAndAnsweredMemberButNeverTheWriter) {
  Reply root = Comment(reader_, post_, "好文");
  ASSERT_EQ(root.status, 200);
  ASSERT_EQ(Comment(author_, post_, "谢谢").status, 200);       // own post: nothing
  ASSERT_EQ(ReplyTo(reader_, IdOf(root), "补充").status, 200);  // own comment: nothing
  ASSERT_EQ(ReplyTo(author_, IdOf(root), "同意").status, 200);
  // Besides the two silent cases above, this shows that a reply under the post does not notify the
  // post's author: reader_ also wrote one there, yet the list has a single entry.
  EXPECT_EQ(Notices(author_.id), std::vector<std::string>{"comment:读者 评论了你的文章"});
  EXPECT_EQ(Notices(reader_.id), std::vector<std::string>{"comment_reply:作者 回复了你的评论"});

  auto row = db_.pool().ExecOne(
      "SELECT title, related_id, comment_id FROM notifications WHERE user_id = $1",
      db::Args(reader_.id));
  ASSERT_TRUE(row);
  EXPECT_STREQ((*row)[0].c_str(), "新回复");
  EXPECT_EQ((*row)[1].as<std::int64_t>(), post_);
  // comment_id points at the reply, not at the comment it answers. The reply's id was not kept,
  // but ids grow, so being greater than the root's id is enough to rule the root out.
  EXPECT_GT((*row)[2].as<std::int64_t>(), IdOf(root));
}

TEST(MentionCandidates, NamesAfterTheAtSign) {
  // A name runs from the @ to the next space or line break, and nothing is required before the @,
  // so an address yields its part after the sign. A lone @ gives no name and repeats are dropped.
  // The limit is 16 characters, not bytes: of the 20 Chinese characters in the long case the first
  // 16 remain, which take 48 bytes in UTF-8.
  struct Case {
    std::string body;
    std::vector<std::string> names;
  } cases[] = {
      {"@ab hi", {"ab"}},
      {"你好 @张三 和 @李四\n再见", {"张三", "李四"}},
      {"@张三，你好", {"张三，你好"}},  // punctuation belongs to the name
      {"@ab @ab", {"ab"}},
      {"@一二三四五六七八九十一二三四五六七八九十", {"一二三四五六七八九十一二三四五六"}},
      {"邮件 a@b.c 与 @", {"b.c"}},
      {"没有提及", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MentionCandidates(c.body), c.names) << c.body;
}

TEST_F(CommentAPITest, MentionsReachExperiencedMembersOnce) {
  auto veteran = SignUp("veteran@example.com", "user", 5000);
  auto junior = SignUp("junior@example.com", "user", 250);
  auto newbie = SignUp("newbie@example.com", "user", 10);
  // The text "ab" sits in the middle of this name, while 'abc' starts with it and 'ab' equals it.
  // Picking veteran thus proves that experience decides, not how closely the name matches.
  Exec("UPDATE users SET username = 'xab老手' WHERE id = $1", db::Args(veteran.id));
  Exec("UPDATE users SET username = 'abc' WHERE id = $1", db::Args(junior.id));
  Exec("UPDATE users SET username = 'ab' WHERE id = $1", db::Args(newbie.id));
  // reader_ needs enough experience to be mentioned at all. Otherwise the missing notification for
  // the self-mention below could be put down to level instead of to the rule that writers are not
  // notified.
  Exec("UPDATE users SET exp = 300 WHERE id = $1", db::Args(reader_.id));

  // "ab" resolves to the most experienced member of level 2 or more whose
  // name contains it; the level-1 "ab" is never reached.
  Reply r = Comment(reader_, post_, "@ab hi @ab @abc @读者 @无此人");
  ASSERT_EQ(r.status, 200) << r.text;
  const json& mentions = r.body["data"]["mentions"];
  EXPECT_EQ(mentions["ab"]["uid"], veteran.id);
  EXPECT_EQ(mentions["abc"]["uid"], junior.id);
  EXPECT_EQ(mentions["读者"]["uid"], reader_.id);  // recorded, not notified
  EXPECT_FALSE(mentions.contains("无此人"));
  // Five at-signs leave three rows: the second @ab is a repeat and 无此人 matches nobody.
  EXPECT_EQ(Number("SELECT count(*) FROM comment_mentions"), 3);
  EXPECT_EQ(Notices(veteran.id), std::vector<std::string>{"comment_mention:读者 在评论中 @ 了你"});
  EXPECT_EQ(Notices(junior.id).size(), 1u);
  EXPECT_TRUE(Notices(newbie.id).empty());
  EXPECT_TRUE(Notices(reader_.id).empty());

  // A root list carries the mentions with the members' current names.
  Exec("UPDATE users SET username = 'abc改名' WHERE id = $1", db::Args(junior.id));
  Reply roots = Do("GET", "/api/posts/" + std::to_string(post_) + "/comments", "", {.csrf = false});
  // The key stays as typed in the comment and only the name follows the rename, so the body can
  // still be matched against the mentions.
  EXPECT_EQ(roots.body["data"]["items"][0]["mentions"]["abc"]["name"], "abc改名");
}

TEST_F(CommentAPITest, BadInputIsRefusedAndChangesNothing) {
  Reply root = Comment(reader_, post_, "根");
  ASSERT_EQ(root.status, 200);
  Reply gone = Comment(reader_, post_, "将删除");
  ASSERT_EQ(
      Do("DELETE", "/api/comments/" + std::to_string(IdOf(gone)), "", {.sid = reader_.sid}).status,
      200);
  // Has to be written while its root is still there; it is used after the table, once the root has
  // been deleted.
  Reply orphan_parent = ReplyTo(author_, IdOf(root), "子");
  ASSERT_EQ(orphan_parent.status, 200);

  Exec("UPDATE posts SET status = 'draft' WHERE id = $1", db::Args(Publish(author_, "草稿")));
  std::int64_t draft = Number("SELECT id FROM posts WHERE title = '草稿'");
  std::int64_t closed = Publish(author_, "关闭评论");
  Exec("UPDATE posts SET allow_comment = false WHERE id = $1", db::Args(closed));

  std::string posts = "/api/posts/";
  std::string too_long(10001, 'x');
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {posts + std::to_string(post_) + "/comments", R"({"body": ""})", 400, "请输入评论内容"},
      {posts + std::to_string(post_) + "/comments", R"({"body": 5})", 400, "请输入评论内容"},
      {posts + std::to_string(post_) + "/comments", "not json", 400, "请输入评论内容"},
      {posts + std::to_string(post_) + "/comments", R"({"body": " \n\t　"})", 400,
       "评论内容不能为空"},
      {posts + std::to_string(post_) + "/comments", json({{"body", too_long}}).dump(), 400,
       "评论内容不能超过 10000 个字符"},
      {posts + std::to_string(post_) + "/comments", R"({"body": "a\u0000b"})", 400,
       "评论内容包含无效字符"},
      {posts + "abc/comments", R"({"body": "x"})", 400, "无效的文章ID"},
      {posts + "999999/comments", R"({"body": "x"})", 404, "文章不存在"},
      {posts + std::to_string(draft) + "/comments", R"({"body": "x"})", 404, "文章不存在"},
      {posts + std::to_string(closed) + "/comments", R"({"body": "x"})", 400, "该文章已关闭评论"},
      {"/api/comments/999999/reply", R"({"body": "x"})", 400, "评论不存在"},
      {"/api/comments/" + std::to_string(IdOf(gone)) + "/reply", R"({"body": "x"})", 400,
       "评论不存在"},
      {"/api/comments/abc/reply", R"({"body": "x"})", 400, "无效的评论ID"},
      {"/api/comments/" + std::to_string(IdOf(root)) + "/reply", R"({"body": ""})", 400,
       "请输入回复内容"},
  };
  std::int64_t before = Number("SELECT count(*) FROM comments");
  for (const auto& c : cases) {
    Reply r = Do("POST", c.path, c.body, {.sid = reader_.sid});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.substr(0, 40) << " " << r.text;
    EXPECT_EQ(r.body["message"], c.message) << c.path;
  }
  EXPECT_EQ(Number("SELECT count(*) FROM comments"), before);

  // A reply under a deleted root is refused too: it would never be shown.
  ASSERT_EQ(
      Do("DELETE", "/api/comments/" + std::to_string(IdOf(root)), "", {.sid = reader_.sid}).status,
      200);
  Reply under_gone_root = ReplyTo(reader_, IdOf(orphan_parent), "x");
  EXPECT_EQ(under_gone_root.status, 400);
  EXPECT_EQ(under_gone_root.body["message"], "评论不存在");
  // An empty Account has no session id, which makes this a visitor's request.
  EXPECT_EQ(Comment({}, post_, "x").status, 401);
}

// The thread of a post that is not published (any more) answers as if the
// post did not exist, except to its author and to staff; a deleted post's
// thread answers so to everyone.
TEST_F(CommentAPITest, ThreadsOfUnpublishedPostsAreHiddenFromReaders) {
  auto moderator = SignUp("mod@example.com", "moderator");
  // Written while the post is still approved, because a draft refuses new comments, and without a
  // comment the replies path would have no root to ask for.
  const std::int64_t root = IdOf(Comment(reader_, post_, "早先的评论"));
  struct Change {
    const char* sql;
    bool insiders_see;  // the author and staff
  } changes[] = {
      {"UPDATE posts SET status = 'draft' WHERE id = $1", true},
      {"UPDATE posts SET status = 'pending' WHERE id = $1", true},
      {"UPDATE posts SET status = 'rejected' WHERE id = $1", true},
      {"UPDATE posts SET scheduled_at = now() + interval '1 day' WHERE id = $1", true},
      {"UPDATE posts SET deleted_at = now() WHERE id = $1", false},
  };
  const std::pair<const char*, std::string> readers[] = {{"visitor", ""},
                                                         {"member", reader_.sid},
                                                         {"author", author_.sid},
                                                         {"moderator", moderator.sid}};
  const std::string p = std::to_string(post_);
  for (const auto& change : changes) {
    // Puts the post back to visible before each change. Without it the earlier states would pile
    // up, and the scheduled case would pass merely because the post was still rejected.
    Exec(
        "UPDATE posts SET status = 'approved', scheduled_at = NULL, deleted_at = NULL "
        "WHERE id = $1",
        db::Args(post_));
    Exec(change.sql, db::Args(post_));
    for (const auto& [who, sid] : readers) {
      SCOPED_TRACE(std::string(change.sql) + " / " + who);
      const bool insider = std::string(who) == "author" || std::string(who) == "moderator";
      const bool shown = insider && change.insiders_see;
      for (const std::string& path :
           {"/api/posts/" + p + "/comments",
            "/api/posts/" + p + "/comments/" + std::to_string(root) + "/replies"}) {
        Reply r = Do("GET", path, "", {.sid = sid, .csrf = false});
        EXPECT_EQ(r.status, shown ? 200 : 404) << path << " " << r.text;
        if (!shown) {
          EXPECT_EQ(r.body["message"], "帖子不存在") << path;
        }
      }
    }
  }
  // An id with no post behind it gives the same status and message as a hidden post, so a reader
  // cannot tell the two apart.
  Reply missing = Do("GET", "/api/posts/999999/comments", "", {.csrf = false});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["message"], "帖子不存在");
}

TEST_F(CommentAPITest, DeletionByAuthorOrAdministratorOnly) {
  auto moderator = SignUp("mod@example.com", "moderator");
  auto admin = SignUp("admin@example.com", "admin");
  Reply mine = Comment(reader_, post_, "我的");
  Reply other = Comment(reader_, post_, "另一条");
  ASSERT_EQ(CommentsCount(post_), 2);
  std::string mine_path = "/api/comments/" + std::to_string(IdOf(mine));

  Reply refused = Do("DELETE", mine_path, "", {.sid = moderator.sid});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["message"], "权限不足");
  EXPECT_EQ(Do("DELETE", mine_path, "", {.sid = author_.sid}).status, 403);  // post's author too

  // Twice succeeds, counted down once.
  EXPECT_EQ(Do("DELETE", mine_path, "", {.sid = reader_.sid}).body["message"], "删除成功");
  EXPECT_EQ(Do("DELETE", mine_path, "", {.sid = reader_.sid}).status, 200);
  EXPECT_EQ(CommentsCount(post_), 1);
  // An id that never existed is reported, unlike a comment already deleted, for which a repeat
  // succeeds.
  EXPECT_EQ(Do("DELETE", "/api/comments/999999", "", {.sid = reader_.sid}).body["message"],
            "评论不存在");

  // Administrators delete any comment, here and in the back office.
  Reply listed =
      Do("GET", "/api/admin/comments?keyword=" + http::QueryEscape("另一"), "", {.sid = admin.sid});
  ASSERT_EQ(listed.status, 200) << listed.text;
  ASSERT_EQ(listed.body["data"]["items"].size(), 1u);
  EXPECT_EQ(listed.body["data"]["items"][0]["post_title"], "一篇文章");
  EXPECT_EQ(listed.body["data"]["items"][0]["author_name"], "读者");
  // %25 arrives as a percent sign. The remaining comment would match if it acted as an SQL
  // wildcard, so a total of 0 shows that it is searched for literally.
  EXPECT_EQ(
      Do("GET", "/api/admin/comments?keyword=%25", "", {.sid = admin.sid}).body["data"]["total"],
      0);
  EXPECT_EQ(Do("GET", "/api/admin/comments", "", {.sid = moderator.sid}).status, 403);
  EXPECT_EQ(
      Do("DELETE", "/api/admin/comments/" + std::to_string(IdOf(other)), "", {.sid = admin.sid})
          .status,
      200);
  EXPECT_EQ(CommentsCount(post_), 0);
  EXPECT_EQ(Do("GET", "/api/admin/comments", "", {.sid = admin.sid}).body["data"]["total"], 0);

  // The page opens for staff from moderator up.
  EXPECT_EQ(Do("GET", "/admin/comments", "", {.sid = moderator.sid}).status, 200);
  EXPECT_EQ(renderer_.calls.back().first, "admin/comments/index.html");
}

TEST_F(CommentAPITest, MemberSearchPutsFollowedMembersFirst) {
  std::vector<Account> found;
  // Seven matches with 200 to 206 points are more than the five an answer holds. By experience
  // alone found[0] would be cut, as 206 down to 202 fill the places, so only the follow can bring
  // it in.
  for (int i = 0; i < 7; ++i) {
    auto a = SignUp("s" + std::to_string(i) + "@example.com", "user", 200 + i);
    Exec("UPDATE users SET username = $1 WHERE id = $2",
         db::Args("搜索" + std::to_string(i), a.id));
    found.push_back(a);
  }
  ASSERT_EQ(
      Do("POST", "/api/users/" + std::to_string(found[0].id) + "/follow", "", {.sid = reader_.sid})
          .status,
      200);

  Reply empty = Do("GET", "/api/users/search?q=", "", {.sid = reader_.sid});
  EXPECT_EQ(empty.body["data"], json::array());
  Reply r = Do("GET", "/api/users/search?q=" + http::QueryEscape("搜索"), "", {.sid = reader_.sid});
  ASSERT_EQ(r.status, 200) << r.text;
  ASSERT_EQ(r.body["data"].size(), 5u);
  EXPECT_EQ(r.body["data"][0]["uid"], found[0].id);  // followed, though least experienced
  EXPECT_EQ(r.body["data"][1]["uid"], found[6].id);
  EXPECT_EQ(r.body["data"][1]["level"], 2);
  EXPECT_EQ(Do("GET", "/api/users/search?q=%25", "", {.sid = reader_.sid}).body["data"],
            json::array());
  EXPECT_EQ(Do("GET", "/api/users/search?q=a", "", {.csrf = false}).status, 401);
}

TEST_F(CommentAPITest, ConcurrentCommentsAndDeletesKeepCountsEqualToRows) {
  auto named = SignUp("named@example.com", "user", 500);
  Exec("UPDATE users SET username = '被提及' WHERE id = $1", db::Args(named.id));
  Reply root = Comment(reader_, post_, "根");
  ASSERT_EQ(root.status, 200);

  constexpr int kWriters = 8;
  // Even numbers write roots and odd numbers write replies, four each, so both paths raise the
  // same counter and mention the same member at once. A read followed by a separate write could
  // lose some of these updates.
  AtOnce(kWriters, [&](int i) {
    Reply r = i % 2 == 0 ? Comment(reader_, post_, "@被提及 评论 " + std::to_string(i))
                         : ReplyTo(author_, IdOf(root), "@被提及 回复 " + std::to_string(i));
    EXPECT_EQ(r.status, 200) << r.text;
  });
  EXPECT_EQ(CommentsCount(post_), 1 + kWriters);
  EXPECT_EQ(Number("SELECT count(*) FROM comment_mentions WHERE uid = $1", db::Args(named.id)),
            kWriters);
  EXPECT_EQ(Number("SELECT count(*) FROM notifications WHERE user_id = $1 AND notify_type = "
                   "'comment_mention'",
                   db::Args(named.id)),
            kWriters);

  // Racing deletions of one comment count it down once.
  std::string path = "/api/comments/" + std::to_string(IdOf(root));
  AtOnce(4, [&](int) { EXPECT_EQ(Do("DELETE", path, "", {.sid = reader_.sid}).status, 200); });
  EXPECT_EQ(CommentsCount(post_), kWriters);
  // Deleting the root leaves its replies in place: four roots and four replies remain undeleted,
  // and the counter agrees with them.
  EXPECT_EQ(CommentsCount(post_),
            Number("SELECT count(*) FROM comments WHERE post_id = $1 AND is_deleted = false",
                   db::Args(post_)));
}

}  // namespace
}  // namespace lv::comments
