// The tag store over a real database: which posts a tag lists and in what
// order, and the all-or-nothing replacement of a post's tags.
#include "features/posts/tag_repo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/posts/post_errors.h"
#include "support/test_db.h"

namespace lv::posts {
namespace {

// Tests the repo without the service. Posts and their links are inserted with plain SQL, so
// listing is checked apart from SetPostTags.
class TagRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    // User 1 owns each inserted post, and its name is what the listing must return as author_name.
    db_.ExecRaw(
        "INSERT INTO users (id, email, password_hash, username) VALUES (1, 'a@x.test', 'h', "
        "'alice')");
  }

  // Inserts a post with `extra` columns ("status, visibility, ...") and
  // their SQL values, tagged with `tag_id`.
  void Post(const std::string& title, std::int64_t tag_id, const std::string& columns,
            const std::string& values) {
    // Columns and values are pasted into the statement so that a test can pass SQL expressions
    // such as now() - interval '9 days'; only the title is bound as a parameter. Both lists must
    // have the same order and length.
    auto row = db_.pool().ExecOne("INSERT INTO posts (title, user_id, " + columns +
                                      ") VALUES ($1, 1, " + values + ") RETURNING id",
                                  db::Args(title));
    ASSERT_TRUE(row.has_value()) << row.error().message();
    ASSERT_TRUE(db_.pool().Exec("INSERT INTO post_tags (post_id, tag_id) VALUES ($1, $2)",
                                db::Args((*row)[0].as<std::int64_t>(), tag_id)));
  }

  // Returns the ids in the order the repo gives them. A failed read is reported as a test failure
  // and then treated as an empty list.
  std::vector<std::int64_t> TagIDsOf(std::int64_t post_id) {
    auto tags = repo_.GetPostTags(post_id);
    EXPECT_TRUE(tags.has_value());
    std::vector<std::int64_t> out;
    for (const auto& t : tags.value_or(std::vector<model::Tag>{})) out.push_back(t.id);
    return out;
  }

  testing::TestDatabase db_;
  TagRepo repo_{db_.pool()};
};

TEST_F(TagRepoTest, FindOrCreateKeepsTheStoredName) {
  auto first = repo_.FindOrCreate("Web", "web");
  ASSERT_TRUE(first.has_value());
  EXPECT_GT(first->id, 0);
  EXPECT_GT(first->created_at.time_since_epoch().count(), 0);
  // The slug alone decides whether a tag exists. "WEB" with slug "web" finds the first row, and
  // the name passed in is ignored in favour of the stored "Web".
  auto second = repo_.FindOrCreate("WEB", "web");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->name, "Web");
  auto by_slug = repo_.FindBySlug("web");
  ASSERT_TRUE(by_slug.has_value());
  EXPECT_EQ(by_slug->id, first->id);
  auto missing = repo_.FindBySlug("nope");
  ASSERT_FALSE(missing.has_value());
  // A missing slug is a distinct error that callers can test for, not an empty tag.
  EXPECT_TRUE(missing.error().Is(ErrTagNotFound));
}

TEST_F(TagRepoTest, ListsPublishedPublicLivePostsGlobalPinsFirst) {
  const std::int64_t go = repo_.FindOrCreate("Go", "go").value().id;
  const std::int64_t rust = repo_.FindOrCreate("Rust", "rust").value().id;
  // The value lists below follow this order, seven entries each.
  const std::string cols =
      "status, visibility, pin_type, pinned_at, scheduled_at, created_at, "
      "deleted_at";
  Post("newest", go, cols, "'approved', 'public', '', NULL, NULL, now(), NULL");
  // The oldest post, with the older pin, and still expected first: a global pin outranks both the
  // age of the post and how recently another was pinned.
  Post("old global pin", go, cols,
       "'approved', 'public', 'global', now() - interval '9 days', NULL, "
       "now() - interval '10 days', NULL");
  // A category pin counts on a tag page too. This post is five days old, yet it comes before
  // "newest".
  Post("category pin", go, cols,
       "'approved', 'public', 'category', now(), NULL, now() - interval '5 days', NULL");
  // Published for later: not listed before its time.
  Post("scheduled", go, cols,
       "'approved', 'public', '', NULL, now() + interval '3 days', now() - interval '1 day', NULL");
  // From here on each post misses a single condition: status, visibility, not being deleted, or
  // the tag.
  Post("draft", go, cols, "'draft', 'public', '', NULL, NULL, now(), NULL");
  Post("pending", go, cols, "'pending', 'public', '', NULL, NULL, now(), NULL");
  Post("private", go, cols, "'approved', 'private', '', NULL, NULL, now(), NULL");
  Post("deleted", go, cols, "'approved', 'public', '', NULL, NULL, now(), now()");
  Post("other tag", rust, cols, "'approved', 'public', '', NULL, NULL, now(), NULL");

  auto page = repo_.GetPostsByTag(go, 0, 20);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  // Three of the nine posts qualify. The total applies the same filters as the list, or the page
  // count would include posts that nobody can see.
  EXPECT_EQ(page->total, 3);
  std::vector<std::string> titles;
  for (const auto& p : page->posts) titles.push_back(p.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"old global pin", "category pin", "newest"}));
  EXPECT_EQ(page->posts.front().author_name, "alice");

  // Past the first two rows only the third is left, while the total still counts all three.
  auto second = repo_.GetPostsByTag(go, 2, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->total, 3);
  ASSERT_EQ(second->posts.size(), 1u);
  EXPECT_EQ(second->posts[0].title, "newest");
}

TEST_F(TagRepoTest, SetPostTagsIsAllOrNothing) {
  const std::int64_t a = repo_.FindOrCreate("A", "a").value().id;
  const std::int64_t b = repo_.FindOrCreate("B", "b").value().id;
  // No post 7 is created in this test; link rows can be stored for it all the same.
  ASSERT_TRUE(repo_.SetPostTags(7, {a}));
  // The new list replaces the old one, and the repeated b must not produce a second link. Reading
  // back gives a before b, so the order of the argument is not kept.
  ASSERT_TRUE(repo_.SetPostTags(7, {b, a, b}));  // repeats ignored
  EXPECT_EQ(TagIDsOf(7), (std::vector<std::int64_t>{a, b}));

  // The second insert breaks a constraint: the delete and first insert roll back.
  db_.ExecRaw("ALTER TABLE post_tags ADD CONSTRAINT small_ids CHECK (tag_id < 1000)");
  ASSERT_FALSE(repo_.SetPostTags(7, {a, 5000}));
  // Both halves of the rollback show here: had the delete stayed, b would be gone, and had the
  // first insert stayed alone, only a would be listed.
  EXPECT_EQ(TagIDsOf(7), (std::vector<std::int64_t>{a, b}));
}

}  // namespace
}  // namespace lv::posts
