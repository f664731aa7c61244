// Personal spaces through the real route table: tabs, counts, privacy of
// the follow lists and folders for the owner, another member and a visitor.
#include <gtest/gtest.h>

#include "support/community.h"

namespace lv::space {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Two members on top of the community fixture: owner_, whose space Page() requests, and other_,
// who plays the logged-in stranger. A visitor is simply a request without a session.
class SpaceTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    owner_ = SignUp("owner@example.com");
    other_ = SignUp("other@example.com");
    Exec("UPDATE users SET username = '主人', bio = '你好' WHERE id = $1", db::Args(owner_.id));
  }
  // Renders the page as `sid` (empty: a visitor); the page data.
  json Page(const std::string& query, const std::string& sid = "", int status = 200) {
    Reply r = Do("GET", "/space/" + std::to_string(owner_.id) + query, "", {.sid = sid});
    EXPECT_EQ(r.status, status) << query << " " << r.text;
    // The data comes from the renderer's record, not from the response body. The newest record is
    // taken, and a null json means nothing has been rendered yet.
    return renderer_.calls.empty() ? json() : renderer_.calls.back().second;
  }

  Account owner_, other_;
};

TEST_F(SpaceTest, HeaderCountsAndArticles) {
  std::int64_t shown = Publish(owner_, "公开文章");
  std::int64_t hidden = Publish(owner_, "私密文章");
  // The likes sit on the private post and the reads on the public one, so the totals 3 and 7 come
  // out right only if both posts are summed.
  Exec("UPDATE posts SET visibility = 'private', likes_count = 3 WHERE id = $1", db::Args(hidden));
  Exec("UPDATE posts SET views_count = 7 WHERE id = $1", db::Args(shown));

  json data = Page("");
  EXPECT_EQ(data["Title"], "主人 的空间");
  EXPECT_EQ(data["ActiveTab"], "articles");
  EXPECT_EQ(data["IsOwnSpace"], false);
  EXPECT_EQ(data["PostCount"], 2);  // counted, whatever the visibility
  EXPECT_EQ(data["TotalLikes"], 3);
  EXPECT_EQ(data["TotalReads"], 7);
  ASSERT_EQ(data["Posts"].size(), 1u);  // listed only when public
  EXPECT_EQ(data["Posts"][0]["id"], shown);
  EXPECT_EQ(data["SpaceUser"]["email"], "");  // never shown to others
  EXPECT_EQ(Page("", owner_.sid)["SpaceUser"]["email"], "owner@example.com");
  // An unknown tab name is handed through unchanged, and the next line reads the same render to
  // see that the articles are still listed.
  EXPECT_EQ(Page("?tab=nonsense&page_size=100")["ActiveTab"], "nonsense");
  EXPECT_EQ(renderer_.calls.back().second["Posts"].size(), 1u);

  for (const std::string bad : {"/space/abc", "/space/999999"}) {
    Reply r = Do("GET", bad, "");
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_EQ(renderer_.calls.back().second["Error"], "用户不存在");
  }
  // The settings tab is not for visitors: they are sent to the articles of the same space.
  Reply settings = Do("GET", "/space/" + std::to_string(owner_.id) + "?tab=settings", "");
  EXPECT_EQ(settings.status, 302);
  EXPECT_EQ(settings.location, "/space/" + std::to_string(owner_.id) + "?tab=articles");
  EXPECT_EQ(Do("GET", "/space", "").status, 302);
  EXPECT_EQ(Do("GET", "/space", "", {.sid = owner_.sid}).location,
            "/space/" + std::to_string(owner_.id));
}

TEST_F(SpaceTest, FollowListsAndFoldersFollowTheirSwitches) {
  // The two follow each other, so the owner has exactly one follower and follows exactly one
  // member.
  ASSERT_EQ(
      Do("POST", "/api/users/" + std::to_string(owner_.id) + "/follow", "", {.sid = other_.sid})
          .status,
      200);
  ASSERT_EQ(
      Do("POST", "/api/users/" + std::to_string(other_.id) + "/follow", "", {.sid = owner_.sid})
          .status,
      200);
  std::int64_t post = Publish(other_, "被收藏");
  std::int64_t open =
      Do("POST", "/api/folders", json({{"name", "公开夹"}, {"is_public", true}}).dump(),
         {.sid = owner_.sid})
          .body["data"]["id"];
  ASSERT_EQ(Do("POST", "/api/folders/" + std::to_string(open) + "/posts",
               json({{"post_id", post}}).dump(), {.sid = owner_.sid})
                .status,
            200);
  // is_public is left out here, and the folder ends up private: below, the owner sees two folders
  // and a visitor one.
  ASSERT_EQ(
      Do("POST", "/api/folders", json({{"name", "私密夹"}}).dump(), {.sid = owner_.sid}).status,
      200);

  // Folders: all for the owner, the public ones for everyone else.
  json mine = Page("?tab=collections", owner_.sid);
  EXPECT_EQ(mine["FoldersResult"]["folders"].size(), 2u);
  json theirs = Page("?tab=collections");
  ASSERT_EQ(theirs["FoldersResult"]["folders"].size(), 1u);
  // The query names no folder, yet the public one is opened and its posts are loaded with it.
  EXPECT_EQ(theirs["ActiveFolderID"], open);
  EXPECT_EQ(theirs["FolderItems"]["items"][0]["post_title"], "被收藏");

  struct Case {
    std::string field;
    std::string tab;
    std::string key;
  } cases[] = {{"follower_list", "followers", "FollowersResult"},
               {"follow_list", "following", "FollowingResult"}};
  for (const auto& c : cases) {
    // Seen by a visitor before the switch is touched. In the second round this also shows that
    // hiding the followers left the following list open, so the switches are independent.
    EXPECT_EQ(Page("?tab=" + c.tab)[c.key]["items"].size(), 1u) << c.tab;
    Reply saved = Do("PUT", "/api/space/privacy",
                     json({{"field", c.field}, {"value", false}}).dump(), {.sid = owner_.sid});
    EXPECT_EQ(saved.body["message"], "隐私设置已更新");
    // other_ stands in the list itself and is still shut out; the total of 1 stays visible while
    // the entries are withheld.
    json hidden = Page("?tab=" + c.tab, other_.sid)[c.key];
    EXPECT_EQ(hidden["accessible"], false) << c.tab;
    EXPECT_EQ(hidden["items"].size(), 0u) << c.tab;
    EXPECT_EQ(hidden["total"], 1) << c.tab;
    EXPECT_EQ(Page("?tab=" + c.tab, owner_.sid)[c.key]["items"].size(), 1u) << c.tab;
  }
  EXPECT_EQ(Do("PUT", "/api/space/privacy", R"({"field": "x", "value": true})", {.sid = owner_.sid})
                .body["message"],
            "已保存");
  // The value must be a JSON boolean; the text "no" is refused, not converted.
  EXPECT_EQ(Do("PUT", "/api/space/privacy", R"({"field": "follow_list", "value": "no"})",
               {.sid = owner_.sid})
                .status,
            400);
  EXPECT_EQ(Do("PUT", "/api/space/privacy", R"({"field": "follow_list", "value": true})").status,
            401);
}

}  // namespace
}  // namespace lv::space
