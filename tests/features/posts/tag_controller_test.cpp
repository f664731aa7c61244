// The public tag page, called directly over a real database.
#include "features/posts/tag_controller.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/posts/tag_repo.h"
#include "features/posts/tag_service.h"
#include "http/request.h"
#include "support/fake_renderer.h"
#include "support/test_db.h"

namespace lv::posts {
namespace {

using nlohmann::json;

using RecordingRenderer = ::lv::testing::FakeRenderer;

// Calls the controller without a router or a session. The members form a chain, database, repo,
// service, controller, in which each is built from the one before, so their order of declaration
// matters.
class TagControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables()));
    // The posts inserted below belong to user 1, so that user is created here.
    db_.ExecRaw(
        "INSERT INTO users (id, email, password_hash, username) VALUES (1, 'a@x.test', 'h', "
        "'alice')");
  }

  // Answers GET `target` (path /tags/<slug>, optional query); returns the
  // status and the one page rendered.
  std::pair<int, std::pair<std::string, json>> Get(const std::string& slug,
                                                   const std::string& query = "") {
    http::Request req;
    req.path = "/tags/" + slug;
    req.raw_query = query;
    http::Context ctx(std::move(req));
    // No router runs, so the slug parameter that it would take from the path is set by hand.
    ctx.SetParams({{"slug", slug}});
    // A new renderer for each request, which is what lets the check below demand exactly one page.
    RecordingRenderer renderer;
    ctx.SetRenderer(&renderer);
    controller_.TagPage(ctx);
    EXPECT_EQ(renderer.calls.size(), 1u);
    // EXPECT_EQ does not stop the function, so the empty case is handled here before calls[0] is
    // read.
    return {ctx.response().status,
            renderer.calls.empty() ? std::pair<std::string, json>() : renderer.calls[0]};
  }

  // Adds n approved posts and tags them through the service, so the tags are created with the same
  // slugs that the pages are looked up by.
  void TaggedPosts(int n, const std::string& tags) {
    for (int i = 0; i < n; ++i) {
      auto row = db_.pool().ExecOne(
          "INSERT INTO posts (title, user_id, status) VALUES ('p', 1, 'approved') RETURNING id");
      ASSERT_TRUE(row.has_value());
      ASSERT_TRUE(service_.SetPostTags((*row)[0].as<std::int64_t>(), tags));
    }
  }

  testing::TestDatabase db_;
  posts::TagRepo repo_{db_.pool()};
  posts::TagService service_{repo_};
  TagController controller_{service_};
};

TEST_F(TagControllerTest, UnknownSlugRendersNotFound) {
  auto [status, page] = Get("unknown");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(page.first, "posts/404.html");
  EXPECT_EQ(page.second["Title"], "未找到");
  EXPECT_EQ(page.second["ErrorMsg"], "该标签不存在");
}

TEST_F(TagControllerTest, StoreFailureRendersNotFoundToo) {
  TaggedPosts(1, "Go");
  // Moving the posts table away makes the listing fail although the tag itself still exists. The
  // visitor sees the same 404 page as for an unknown tag.
  db_.ExecRaw("ALTER TABLE posts RENAME TO posts_away");
  auto [status, page] = Get("go");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(page.first, "posts/404.html");
}

TEST_F(TagControllerTest, PagingValues) {
  TaggedPosts(45, "Go");  // three pages of 20
  struct Case {
    std::string query;
    std::int64_t page, prev, next;
    std::size_t shown;
  };
  // Page is echoed as read, with "abc" read as 0, but pages below 1 list the first 20 posts.
  // PrevPage is page - 1 and at least 1; NextPage is page + 1 and at most 3. So page 9 gives 8 and
  // 3 with no posts, and page -2 gives 1 and -1. Page 3 shows the 5 left of 45. For INT64_MAX,
  // NextPage must be 3 without page + 1 overflowing.
  const Case cases[] = {
      {"", 1, 1, 2, 20},
      {"page=2", 2, 1, 3, 20},
      {"page=3", 3, 2, 3, 5},
      {"page=9", 9, 8, 3, 0},
      {"page=abc", 0, 1, 1, 20},
      {"page=-2", -2, 1, -1, 20},
      {"page=9223372036854775807", INT64_MAX, INT64_MAX - 1, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto [status, page] = Get("go", c.query);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(page.first, "tags/detail.html");
    const json& d = page.second;
    EXPECT_EQ(d["Title"], "标签：Go");
    EXPECT_EQ(d["ExtraCSS"], "/static/css/posts.css");
    EXPECT_EQ(d["Tag"]["slug"], "go");
    EXPECT_EQ(d["Total"], 45);
    EXPECT_EQ(d["TotalPages"], 3);
    EXPECT_EQ(d["Page"], c.page);
    EXPECT_EQ(d["PrevPage"], c.prev);
    EXPECT_EQ(d["NextPage"], c.next);
    EXPECT_EQ(d["Posts"].size(), c.shown);
  }
}

// The two tags get different numbers of posts, so a Total of 2 proves that the slugs did not
// collapse into one and that the right tag was found.
TEST_F(TagControllerTest, ChineseTagHasItsOwnPage) {
  TaggedPosts(1, "前端");
  TaggedPosts(2, "后端");
  auto [status, page] = Get("后端");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(page.second["Title"], "标签：后端");
  EXPECT_EQ(page.second["Total"], 2);
}

}  // namespace
}  // namespace lv::posts
