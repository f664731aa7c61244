// Likes and dislikes through the real route table over PostgreSQL: the
// state table, the daily like summary, refusals, and counters under
// concurrent requests.
#include <gtest/gtest.h>

#include "support/community.h"

namespace lv::reactions {
namespace {

using ::lv::testing::Reply;

// Each test starts with one author and one post of theirs. React goes through the HTTP route,
// while Likes, LikeRows and Likers read the tables behind it, so a test can hold the answer, the
// stored counter and the reaction rows against each other.
class ReactionAPITest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = SignUp("author@example.com");
    post_ = Publish(author_);
  }

  // A `post` of zero stands for post_, so a test names a post just when it means another one.
  // `what` becomes the last part of the path, "like" or "dislike".
  Reply React(const Account& who, const std::string& what, std::int64_t post = 0) {
    return Do("POST", "/api/posts/" + std::to_string(post ? post : post_) + "/" + what, "",
              {.sid = who.sid});
  }
  std::int64_t Likes() {
    return Number("SELECT likes_count FROM posts WHERE id = $1", db::Args(post_));
  }
  std::int64_t LikeRows() {
    return Number("SELECT count(*) FROM post_likes WHERE post_id = $1", db::Args(post_));
  }
  // A missing summary row reads as an empty string, which lets a test check that nothing was
  // gathered without a separate existence query.
  std::string Likers() {
    auto row = db_.pool().ExecOne(
        "SELECT liker_uids FROM daily_like_summaries WHERE author_uid = $1", db::Args(author_.id));
    return row ? (*row)[0].c_str() : "";
  }

  Account author_;
  std::int64_t post_ = 0;
};

TEST_F(ReactionAPITest, LikeAndDislikeExcludeEachOtherAndRepeatingTakesBack) {
  auto reader = SignUp("reader@example.com");
  std::string reaction = "/api/posts/" + std::to_string(post_) + "/reaction";
  // The steps share one reader and depend on their order, since each starts from the state the
  // last one left. Like gives 1/0, like again takes it back to 0/0, a third gives 1/0, and the
  // dislike then moves it to 0/1 in a single request.
  struct Step {
    std::string action;
    std::string key;
    bool on;
    int likes;
    int dislikes;
    std::string state;
  } steps[] = {
      {"like", "liked", true, 1, 0, "liked"},       {"like", "liked", false, 0, 0, "none"},
      {"like", "liked", true, 1, 0, "liked"},       {"dislike", "disliked", true, 0, 1, "disliked"},
      {"like", "liked", true, 1, 0, "liked"},       {"dislike", "disliked", true, 0, 1, "disliked"},
      {"dislike", "disliked", false, 0, 0, "none"},
  };
  for (const auto& s : steps) {
    Reply r = React(reader, s.action);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["data"][s.key], s.on) << s.action;
    EXPECT_EQ(r.body["data"]["likes_count"], s.likes) << s.action;
    EXPECT_EQ(r.body["data"]["dislikes_count"], s.dislikes) << s.action;
    // Asked in a second request, so the state must have been stored and not merely echoed by the
    // POST.
    Reply state = Do("GET", reaction, "", {.sid = reader.sid, .csrf = false});
    EXPECT_EQ(state.body["data"]["reaction"], s.state) << s.action;
  }
  // The last step left no reaction, so this like brings the count to 1. A visitor without a
  // session then sees that total, but "none" as their own reaction.
  ASSERT_EQ(React(reader, "like").status, 200);
  Reply anonymous = Do("GET", reaction, "", {.csrf = false});
  EXPECT_EQ(anonymous.body["data"]["reaction"], "none");
  EXPECT_EQ(anonymous.body["data"]["likes_count"], 1);
}

TEST_F(ReactionAPITest, LikesOfOthersGatherInTheAuthorsDay) {
  auto five = SignUp("five@example.com");
  auto nine = SignUp("nine@example.com");
  ASSERT_EQ(React(author_, "like").status, 200);  // own post: no summary
  EXPECT_EQ(Likers(), "");
  ASSERT_EQ(React(five, "like").status, 200);
  ASSERT_EQ(React(nine, "like").status, 200);
  ASSERT_EQ(React(five, "like").status, 200);  // taken back
  ASSERT_EQ(React(five, "like").status, 200);  // and given again
  // The list grows by appending: taking a like back removes nothing, and giving it again adds the
  // id a second time. With ids 2 and 3 for five and nine it would read "2,3,2".
  EXPECT_EQ(Likers(), std::to_string(five.id) + "," + std::to_string(nine.id) + "," +
                          std::to_string(five.id));
  ASSERT_EQ(React(nine, "dislike").status, 200);  // dislikes are not gathered
  // Counted over all authors, so neither the like of an own post nor the dislike may have opened a
  // row of its own.
  EXPECT_EQ(Number("SELECT count(*) FROM daily_like_summaries"), 1);
}

TEST_F(ReactionAPITest, HiddenUnknownAndBadPostsAreRefused) {
  auto reader = SignUp("reader@example.com");
  // Both posts are published the normal way and then changed by SQL, so each differs from a post
  // that takes likes in one column.
  std::int64_t draft = Publish(author_, "草稿");
  Exec("UPDATE posts SET status = 'pending' WHERE id = $1", db::Args(draft));
  std::int64_t deleted = Publish(author_, "已删除");
  Exec("UPDATE posts SET deleted_at = now() WHERE id = $1", db::Args(deleted));
  struct Case {
    std::string path;
    int status;
    std::string message;
  } cases[] = {
      {"/api/posts/abc/like", 400, "无效的文章ID"},
      {"/api/posts/-1/dislike", 400, "无效的文章ID"},
      {"/api/posts/999999/like", 404, "文章不存在"},
      {"/api/posts/" + std::to_string(draft) + "/like", 404, "文章不存在"},
      {"/api/posts/" + std::to_string(deleted) + "/dislike", 404, "文章不存在"},
  };
  for (const auto& c : cases) {
    // The reader is signed in, so these refusals come from the post and not from a missing
    // session.
    Reply r = Do("POST", c.path, "", {.sid = reader.sid});
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body["message"], c.message) << c.path;
  }
  EXPECT_EQ(
      Number("SELECT count(*) FROM post_likes") + Number("SELECT count(*) FROM post_dislikes"), 0);
  // The post is a good one here, so the missing session is the reason for the 401. Reading a
  // reaction needs no session, yet a malformed id is still refused.
  EXPECT_EQ(Do("POST", "/api/posts/" + std::to_string(post_) + "/like", "").status, 401);
  EXPECT_EQ(Do("GET", "/api/posts/abc/reaction", "", {.csrf = false}).status, 400);
}

TEST_F(ReactionAPITest, ConcurrentLikesKeepTheCounterEqualToTheRows) {
  constexpr int kMembers = 8;
  // Members sign up one after another beforehand, which leaves the reactions alone to race.
  std::vector<Account> members;
  for (int i = 0; i < kMembers; ++i)
    members.push_back(SignUp("m" + std::to_string(i) + "@example.com"));

  // Each member likes once, so no toggle takes a like back and the total must be exactly eight.
  // Two requests that both read the same old count and wrote it back plus one would leave it
  // lower.
  AtOnce(kMembers, [&](int i) { EXPECT_EQ(React(members[i], "like").status, 200); });
  EXPECT_EQ(Likes(), kMembers);
  EXPECT_EQ(LikeRows(), kMembers);
  // No liker lost from the day's summary.
  std::string likers = Likers();
  // Eight ids are joined by seven commas, hence the plus one.
  EXPECT_EQ(std::count(likers.begin(), likers.end(), ',') + 1, kMembers) << likers;

  // A double click, and a like racing a dislike, by one member.
  for (int round = 0; round < 3; ++round) {
    // Which of two racing requests comes first is not fixed, so the checks after the loop compare
    // counters with rows instead of expecting set numbers.
    AtOnce(2, [&](int) { EXPECT_EQ(React(members[0], "like").status, 200); });
    AtOnce(2, [&](int i) { EXPECT_EQ(React(members[1], i ? "like" : "dislike").status, 200); });
  }
  EXPECT_EQ(Likes(), LikeRows());
  EXPECT_EQ(Number("SELECT dislikes_count FROM posts WHERE id = $1", db::Args(post_)),
            Number("SELECT count(*) FROM post_dislikes WHERE post_id = $1", db::Args(post_)));
  // The join finds members holding both reactions on one post, which no ordering of the race may
  // produce.
  EXPECT_EQ(
      Number("SELECT count(*) FROM post_likes l JOIN post_dislikes d USING (user_id, post_id)"), 0);
}

}  // namespace
}  // namespace lv::reactions
