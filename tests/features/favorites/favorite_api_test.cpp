// Favourites through the real route table over PostgreSQL: the default
// folder, moves, folder rules, privacy of folder lists, refusals, and
// concurrent collects.
#include <gtest/gtest.h>

#include "support/community.h"

namespace lv::favorites {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Drives the favourites routes as signed-in members and compares what they answer with what the
// database holds. Two members are signed up for each test: one writes a published post, the other
// collects it into folders. The helpers send the requests, while the counting helpers read the
// tables directly, so a reply that looks right cannot hide a wrong counter or a leftover row.
// Folder id 0 stands for the default folder, which first appears when something is collected.
// Tests build on state step by step, so the order of requests inside each one matters.
class FavoriteAPITest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = SignUp("author@example.com");
    reader_ = SignUp("reader@example.com");
    post_ = Publish(author_);
  }
  Reply Toggle(const Account& who, std::int64_t post) {
    return Do("POST", "/api/posts/" + std::to_string(post) + "/favorite", "", {.sid = who.sid});
  }
  Reply NewFolder(const Account& who, const json& body) {
    return Do("POST", "/api/folders", body.dump(), {.sid = who.sid});
  }
  Reply AddTo(const Account& who, std::int64_t folder, std::int64_t post) {
    return Do("POST", "/api/folders/" + std::to_string(folder) + "/posts",
              json({{"post_id", post}}).dump(), {.sid = who.sid});
  }
  json Folders(const Account& who) {
    return Do("GET", "/api/folders", "", {.sid = who.sid, .csrf = false}).body["data"]["folders"];
  }
  // Reads the counter stored on the post, not the rows behind it. Comparing it with LiveItems
  // shows whether the two have drifted apart.
  std::int64_t Count(std::int64_t post) {
    return Number("SELECT favorites_count FROM posts WHERE id = $1", db::Args(post));
  }
  // Removed items stay in the table with deleted_at set, so the filter is what limits this to
  // current favourites.
  std::int64_t LiveItems(std::int64_t post) {
    return Number("SELECT count(*) FROM folder_items WHERE post_id = $1 AND deleted_at IS NULL",
                  db::Args(post));
  }

  Account author_, reader_;
  std::int64_t post_ = 0;
};

TEST_F(FavoriteAPITest, TheFirstCollectMakesTheDefaultFolderAndAddingElsewhereMoves) {
  Reply on = Toggle(reader_, post_);
  ASSERT_EQ(on.status, 200) << on.text;
  EXPECT_EQ(on.body["data"]["favorited"], true);
  EXPECT_EQ(Count(post_), 1);
  json folders = Folders(reader_);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]["name"], "默认");
  EXPECT_EQ(folders[0]["is_default"], true);
  EXPECT_EQ(folders[0]["is_public"], false);
  EXPECT_EQ(folders[0]["item_count"], 1);
  EXPECT_EQ(Toggle(reader_, post_).body["data"]["favorited"], false);
  EXPECT_EQ(Count(post_), 0);

  // Into folder A by id 0 (the default), then B: a move, the count stays.
  std::int64_t def = folders[0]["id"];
  std::int64_t b = NewFolder(reader_, {{"name", "技术"}}).body["data"]["id"];
  ASSERT_EQ(AddTo(reader_, 0, post_).status, 200);
  // Taken after the first add, so a move that marked the old row deleted and inserted a new one
  // would raise this total, although LiveItems would still be 1.
  std::int64_t rows = Number("SELECT count(*) FROM folder_items");
  Reply moved = AddTo(reader_, b, post_);
  EXPECT_EQ(moved.body["message"], "收藏成功");
  EXPECT_EQ(Count(post_), 1);
  EXPECT_EQ(LiveItems(post_), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM folder_items"), rows);  // no second collect to count
  // Adding to the folder that already holds the post is refused; unlike the favorite route, this
  // one does not toggle.
  Reply again = AddTo(reader_, b, post_);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body["message"], "文章已在此收藏夹中");
  Reply status = Do("GET", "/api/posts/" + std::to_string(post_) + "/folder-status", "",
                    {.sid = reader_.sid, .csrf = false});
  EXPECT_EQ(status.body["data"],
            json({{"favorited", true}, {"folder_id", b}, {"folder_name", "技术"}}));
  // Without a session the whole data object must equal this one, so folder keys, even null ones,
  // would fail the comparison.
  EXPECT_EQ(Do("GET", "/api/posts/" + std::to_string(post_) + "/folder-status", "", {.csrf = false})
                .body["data"],
            json({{"favorited", false}}));
  // A count of zero is expressed by leaving the key out, so readers of this list must take a
  // missing item_count as 0. The emptied default folder is still listed, and still first.
  EXPECT_FALSE(Folders(reader_)[0].contains("item_count"));  // the default is empty now
  (void)def;

  // Removal through any folder id takes it out of the folder holding it.
  EXPECT_EQ(Do("DELETE", "/api/folders/1/posts/" + std::to_string(post_), "", {.sid = reader_.sid})
                .body["message"],
            "已取消收藏");
  EXPECT_EQ(Count(post_), 0);
  Reply never =
      Do("DELETE", "/api/folders/1/posts/" + std::to_string(post_), "", {.sid = reader_.sid});
  EXPECT_EQ(never.status, 400);
  EXPECT_EQ(never.body["message"], "未收藏该文章");
}

TEST_F(FavoriteAPITest, FolderRules) {
  std::string fifty;
  // Each of these characters takes three bytes in UTF-8, so the name is 150 bytes long yet
  // accepted: the limit of 50 counts characters, not bytes.
  for (int i = 0; i < 50; ++i) fifty += "藏";
  Reply ok = NewFolder(reader_, {{"name", fifty}, {"description", "说明"}, {"is_public", true}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["message"], "收藏夹创建成功");
  std::int64_t id = ok.body["data"]["id"];
  // The cases sit just past the limits (51 characters, 201 characters) or use a wrong JSON type.
  // The duplicate-name case depends on the folder created above still being live.
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"name", ""}}, "收藏夹名称不能为空"},
      {{{"name", "  　"}}, "收藏夹名称不能为空"},
      {{{"name", fifty + "藏"}}, "收藏夹名称不能超过 50 个字符"},
      {{{"name", fifty}}, "收藏夹名称已存在"},
      {{{"name", "好"}, {"description", std::string(201, 'd')}}, "收藏夹描述不能超过 200 个字符"},
      {{{"name", 5}}, "参数错误"},
      {{{"name", "好"}, {"is_public", "yes"}}, "参数错误"},
  };
  for (const auto& c : cases) {
    Reply r = NewFolder(reader_, c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body["message"], c.message) << c.body.dump();
  }
  // No refused request left a folder behind, and no default folder exists yet because this member
  // has collected nothing.
  EXPECT_EQ(Folders(reader_).size(), 1u);

  // A name is unique among live folders only; another member may use it.
  EXPECT_EQ(NewFolder(author_, {{"name", fifty}}).status, 200);
  std::string path = "/api/folders/" + std::to_string(id);
  EXPECT_EQ(
      Do("PUT", path, json({{"name", fifty + "藏"}}).dump(), {.sid = reader_.sid}).body["message"],
      "收藏夹名称不能超过 50 个字符");
  EXPECT_EQ(Do("PUT", path, json({{"name", "改名"}}).dump(), {.sid = author_.sid}).body["message"],
            "权限不足");
  EXPECT_EQ(
      Do("PUT", "/api/folders/999999", json({{"name", "x"}}).dump(), {.sid = reader_.sid}).status,
      404);
  EXPECT_EQ(Do("PUT", "/api/folders/abc", "{}", {.sid = reader_.sid}).body["message"],
            "无效的收藏夹 ID");

  // The default folder keeps its name and cannot be deleted.
  ASSERT_EQ(Toggle(reader_, post_).status, 200);
  // The default folder comes first although the fifty-character one was created before it; the
  // index 0 lookups below rely on that order.
  std::int64_t def = Folders(reader_)[0]["id"];
  std::string def_path = "/api/folders/" + std::to_string(def);
  // The request succeeds as a whole: the new name is dropped without an error while is_public is
  // applied.
  Reply renamed = Do("PUT", def_path, json({{"name", "新名"}, {"is_public", true}}).dump(),
                     {.sid = reader_.sid});
  EXPECT_EQ(renamed.body["message"], "收藏夹已更新");
  EXPECT_EQ(Folders(reader_)[0]["name"], "默认");
  EXPECT_EQ(Folders(reader_)[0]["is_public"], true);
  Reply undeletable = Do("DELETE", def_path, "", {.sid = reader_.sid});
  EXPECT_EQ(undeletable.body["message"], "默认收藏夹不可删除");

  // Deleting a folder takes its posts' counts down once each.
  std::int64_t second = Publish(author_, "第二篇");
  std::int64_t third = Publish(author_, "第三篇");
  // post_ is already in the default folder from the toggle above, so its add is a move, while the
  // other two are first collects. Each counter stands at 1 before the delete, and a move counted
  // twice would leave post_ at 1 afterwards.
  for (std::int64_t p : {post_, second, third}) ASSERT_EQ(AddTo(reader_, id, p).status, 200);
  EXPECT_EQ(Do("DELETE", path, "", {.sid = reader_.sid}).body["message"], "收藏夹已删除");
  for (std::int64_t p : {post_, second, third}) EXPECT_EQ(Count(p), 0) << p;
  EXPECT_EQ(Folders(reader_).size(), 1u);
  EXPECT_EQ(Do("GET", path + "/posts", "", {.sid = reader_.sid, .csrf = false}).status, 404);
}

TEST_F(FavoriteAPITest, PrivateFoldersAreListedOnlyForTheirOwner) {
  std::int64_t folder = NewFolder(reader_, {{"name", "私藏"}}).body["data"]["id"];
  ASSERT_EQ(AddTo(reader_, folder, post_).status, 200);
  // A page size of 0 must fall back to a usable one, since the owner's reply below still holds the
  // item and reports one page.
  std::string items = "/api/folders/" + std::to_string(folder) + "/posts?page_size=0";
  Reply visitor = Do("GET", items, "", {.csrf = false});
  EXPECT_EQ(visitor.status, 403);
  EXPECT_EQ(visitor.body["message"], "该收藏夹未公开");
  EXPECT_EQ(Do("GET", items, "", {.sid = author_.sid, .csrf = false}).status, 403);
  Reply own = Do("GET", items, "", {.sid = reader_.sid, .csrf = false});
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.body["data"]["items"][0]["post_title"], "一篇文章");
  EXPECT_EQ(own.body["data"]["total_pages"], 1);
  // Sending the folder's own current name back is not treated as a duplicate.
  ASSERT_EQ(Do("PUT", "/api/folders/" + std::to_string(folder),
               json({{"name", "私藏"}, {"is_public", true}}).dump(), {.sid = reader_.sid})
                .status,
            200);
  EXPECT_EQ(Do("GET", items, "", {.csrf = false}).status, 200);

  // Items of another member's folder cannot be added to or edited.
  Reply foreign = AddTo(author_, folder, post_);
  // The folder is public by now, so this shows that being public opens it for reading only.
  EXPECT_EQ(foreign.status, 400);
  EXPECT_EQ(foreign.body["message"], "权限不足");
  std::int64_t draft = Publish(author_, "草稿");
  Exec("UPDATE posts SET status = 'draft' WHERE id = $1", db::Args(draft));
  EXPECT_EQ(Toggle(reader_, draft).status, 404);
  EXPECT_EQ(AddTo(reader_, folder, 999999).body["message"], "文章不存在");
  // An id of 0 is rejected as a bad parameter, whereas the well-formed but unknown 999999 above is
  // reported as a missing post.
  EXPECT_EQ(
      Do("POST", "/api/folders/0/posts", R"({"post_id": 0})", {.sid = reader_.sid}).body["message"],
      "参数错误");
}

// Posts collected while published and unpublished since (back to draft,
// under review, rejected, scheduled for later, deleted) are listed and
// counted only for their author and for staff; the folder's owner and
// everyone else see the published one alone.
TEST_F(FavoriteAPITest, PublicFoldersListUnpublishedPostsOnlyToTheirAuthorAndStaff) {
  auto moderator = SignUp("mod@example.com", "moderator");
  auto stranger = SignUp("stranger@example.com");
  std::int64_t folder =
      NewFolder(reader_, {{"name", "公开"}, {"is_public", true}}).body["data"]["id"];
  const char* changes[] = {
      "UPDATE posts SET status = 'draft' WHERE id = $1",
      "UPDATE posts SET status = 'pending' WHERE id = $1",
      "UPDATE posts SET status = 'rejected' WHERE id = $1",
      "UPDATE posts SET scheduled_at = now() + interval '1 day' WHERE id = $1",
      "UPDATE posts SET deleted_at = now() WHERE id = $1",
  };
  ASSERT_EQ(AddTo(reader_, folder, post_).status, 200);
  for (const char* change : changes) {
    std::int64_t post = Publish(author_, change);
    // The collect has to come before the status change, because a post that is not published
    // cannot be collected.
    ASSERT_EQ(AddTo(reader_, folder, post).status, 200);
    Exec(change, db::Args(post));
  }

  // An empty sid sends the request as a visitor. Six is post_ plus one post for each of the five
  // changes.
  struct Case {
    const char* who;
    std::string sid;
    std::size_t shown;
  } cases[] = {
      {"visitor", "", 1},         {"stranger", stranger.sid, 1},   {"folder owner", reader_.sid, 1},
      {"author", author_.sid, 6}, {"moderator", moderator.sid, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    Reply r = Do("GET", "/api/folders/" + std::to_string(folder) + "/posts?page_size=4", "",
                 {.sid = c.sid, .csrf = false});
    ASSERT_EQ(r.status, 200) << r.text;
    // The total must leave hidden posts out too; otherwise it would reveal that they exist.
    EXPECT_EQ(r.body["data"]["total"], c.shown);
    // Rounds up to whole pages of four: 6 shown gives (6 + 3) / 4 = 2 pages with 4 items on the
    // first, and 1 shown gives 1 page.
    EXPECT_EQ(r.body["data"]["total_pages"], (c.shown + 3) / 4);
    EXPECT_EQ(r.body["data"]["items"].size(), std::min<std::size_t>(c.shown, 4));
    if (c.shown == 1) {
      EXPECT_EQ(r.body["data"]["items"][0]["post_id"], post_);
    }
  }
}

TEST_F(FavoriteAPITest, ConcurrentCollectsLeaveOneItemAndOneDefaultFolder) {
  // The reader has no default folder yet, so the six calls race to create the folder as well as
  // the item. AddTo is used because toggles would undo one another.
  AtOnce(6, [&](int) {
    int status = AddTo(reader_, 0, post_).status;
    EXPECT_TRUE(status == 200 || status == 400) << status;  // the later ones: already there
  });
  EXPECT_EQ(LiveItems(post_), 1);
  EXPECT_EQ(Count(post_), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM folders WHERE user_id = $1 AND is_default",
                   db::Args(reader_.id)),
            1);

  // Toggles racing from several members and one member's double clicks.
  std::vector<Account> fans;
  for (int i = 0; i < 4; ++i) fans.push_back(SignUp("fan" + std::to_string(i) + "@example.com"));
  // i % 4 gives each fan two simultaneous toggles, for example calls 1 and 5 for fan 1. The checks
  // below compare the counter with the live rows instead of a fixed number, so they hold whatever
  // order the toggles take.
  AtOnce(8, [&](int i) { EXPECT_EQ(Toggle(fans[i % 4], post_).status, 200); });
  EXPECT_EQ(Count(post_), LiveItems(post_));
  // The inner query lists members holding more than one live item for the post, so 0 means that no
  // double click left a duplicate.
  EXPECT_EQ(Number("SELECT count(*) FROM (SELECT user_id FROM folder_items WHERE post_id = $1 AND "
                   "deleted_at IS NULL GROUP BY user_id HAVING count(*) > 1) dup",
                   db::Args(post_)),
            0);
}

}  // namespace
}  // namespace lv::favorites
