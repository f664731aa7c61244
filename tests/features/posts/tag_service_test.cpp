// Tag slugs, tag-string parsing and the posts of a tag, over a real
// database through the real tag store.
#include "features/posts/tag_service.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/posts/post_errors.h"
#include "features/posts/tag_repo.h"
#include "support/test_db.h"

namespace lv::posts {
namespace {

TEST(SlugifyTest, Table) {
  struct Case {
    std::string name;
    std::string slug;
  };
  // Slugs are trimmed, lowercased and cut to 50 characters, with punctuation dropped. Each inner
  // space becomes its own hyphen, so two spaces give "web--dev". Han, kana and Hangul are kept,
  // and the ideographic space U+3000 is trimmed like a plain one. Blank names give an empty slug,
  // not a hash.
  const Case cases[] = {
      {"Web Dev", "web-dev"},
      {"A&B Tips", "ab-tips"},
      {"  Go  ", "go"},
      {"C++", "c"},
      {"Web  Dev", "web--dev"},
      {"node.js", "nodejs"},
      {"机器 学习", "机器-学习"},
      {"Go语言", "go语言"},
      {"\u3000前端\u3000", "前端"},
      {"日本語テキスト", "日本語テキスト"},
      {"한국어", "한국어"},
      {"", ""},
      {"   ", ""},
      {std::string(60, 'a'), std::string(50, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(Slugify(c.name), c.slug) << c.name;
}

// Greek, Cyrillic and pure punctuation leave no characters for a slug. Such names get "tag-" and
// 16 hex digits derived from the name, so they neither share one empty slug nor change between
// calls.
TEST(SlugifyTest, NamesWithNothingToKeepGetDistinctStableHashes) {
  const std::regex hashed("tag-[0-9a-f]{16}");
  const std::string greek = Slugify("Ελλάδα");
  EXPECT_TRUE(std::regex_match(greek, hashed)) << greek;
  // Trimming comes before hashing, so outer spaces do not make a second tag.
  EXPECT_EQ(Slugify(" Ελλάδα "), greek);
  EXPECT_NE(Slugify("Россия"), greek);
  EXPECT_NE(Slugify("!!!"), Slugify("???"));
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \x80 escape. The bytes ED A0 80 are a UTF-8 style encoding of the surrogate U+D800, which
  // valid UTF-8 does not allow.
  EXPECT_EQ(Slugify("a\xff\xed\xa0\x80"
                    "b"),
            "ab");  // stray bytes and a surrogate dropped
  // A name made only of an invalid byte is not blank, so it gets a hash rather than an empty slug.
  EXPECT_TRUE(std::regex_match(Slugify("\xff"), hashed));
}

class TagServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }

  // Looks up names in the order of the ids. A missing id yields "?" so that later names keep their
  // positions.
  std::vector<std::string> Names(const std::vector<std::int64_t>& ids) {
    std::vector<std::string> out;
    for (auto id : ids) {
      auto row = db_.pool().ExecOne("SELECT name FROM tags WHERE id = $1", db::Args(id));
      out.push_back(row ? (*row)[0].c_str() : "?");
    }
    return out;
  }
  // Counts all stored tags, which shows whether a call created rows that its returned ids do not
  // reveal.
  std::int64_t TagCount() {
    return db_.pool().ExecOne("SELECT count(*) FROM tags").value()[0].as<std::int64_t>();
  }
  std::vector<std::string> PostTagSlugs(std::int64_t post_id) {
    auto tags = service_.GetPostTags(post_id);
    EXPECT_TRUE(tags.has_value());
    std::vector<std::string> out;
    for (const auto& t : tags.value_or(std::vector<model::Tag>{})) out.push_back(t.slug);
    return out;
  }

  testing::TestDatabase db_;
  posts::TagRepo repo_{db_.pool()};
  TagService service_{repo_};
};

TEST_F(TagServiceTest, SpellingsOfOneSlugAreOneTagNamedByItsFirstSpelling) {
  // After trimming, three pieces share the slug "web" and the others are blank, so a single id
  // comes back. The first piece created the tag and gave it its name.
  auto ids = service_.ParseAndSave(" Web , web,WEB ,,  ");
  ASSERT_TRUE(ids.has_value());
  ASSERT_EQ(ids->size(), 1u);
  EXPECT_EQ(Names(*ids), std::vector<std::string>{"Web"});

  auto again = service_.ParseAndSave("WEB, Go");
  ASSERT_TRUE(again.has_value());
  // A later call reuses the stored tag, so "WEB" returns the id of "Web" and only "Go" adds a row.
  EXPECT_EQ(again->front(), ids->front());
  EXPECT_EQ(Names(*again), (std::vector<std::string>{"Web", "Go"}));
  EXPECT_EQ(TagCount(), 2);
}

// The limit counts bytes, not characters. A Han character takes 3 bytes in UTF-8, so 17 of them
// are already too long. An overlong piece is left out without failing the call or the pieces
// around it.
TEST_F(TagServiceTest, PiecesOver50BytesAreSkipped) {
  const std::string ascii50(50, 'x'), ascii51(51, 'y');
  std::string han16, han17;
  for (int i = 0; i < 16; ++i) han16 += "汉";  // 48 bytes
  han17 = han16 + "字";                        // 51 bytes
  auto ids = service_.ParseAndSave(ascii50 + "," + ascii51 + "," + han16 + "," + han17);
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(Names(*ids), (std::vector<std::string>{ascii50, han16}));
}

TEST_F(TagServiceTest, BlankStringsSaveNothing) {
  // Blank input is a success with no ids, not an error, which is what lets an empty string clear a
  // post's tags.
  for (const char* blank : {"", "   ", " , ,, "}) {
    auto ids = service_.ParseAndSave(blank);
    ASSERT_TRUE(ids.has_value()) << blank;
    EXPECT_TRUE(ids->empty()) << blank;
  }
  EXPECT_EQ(TagCount(), 0);
}

TEST_F(TagServiceTest, ChineseTagsAreDistinctAndReachableBySlug) {
  // The full-width comma stays inside the name, so the first piece is one tag, distinct from the
  // "前端" after it.
  auto ids = service_.ParseAndSave("前端，后端,前端, 数据库 ");  // "，" is not a separator
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(Names(*ids), (std::vector<std::string>{"前端，后端", "前端", "数据库"}));
  // No post carries this tag, yet the lookup succeeds: a tag without posts is not the same as an
  // unknown tag.
  auto found = service_.GetPostsByTag("数据库", 1, 20);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->tag.name, "数据库");
}

TEST_F(TagServiceTest, SetPostTagsReplacesAndEmptyStringClears) {
  ASSERT_TRUE(service_.SetPostTags(7, "Go, Web Dev, 后端"));
  EXPECT_EQ(PostTagSlugs(7), (std::vector<std::string>{"go", "web-dev", "后端"}));
  // The second call drops the tags it does not name and keeps "go". The slugs come back as go,
  // rust although "Rust" was given first.
  ASSERT_TRUE(service_.SetPostTags(7, "Rust, go"));
  EXPECT_EQ(PostTagSlugs(7), (std::vector<std::string>{"go", "rust"}));
  // Post 8 shares the tag "go", which shows that clearing post 7 removes only its own links and
  // not the tag.
  ASSERT_TRUE(service_.SetPostTags(8, "go"));
  ASSERT_TRUE(service_.SetPostTags(7, ""));
  EXPECT_TRUE(PostTagSlugs(7).empty());
  EXPECT_EQ(PostTagSlugs(8), std::vector<std::string>{"go"});
}

TEST_F(TagServiceTest, FailedParseLeavesPostTagsAlone) {
  ASSERT_TRUE(service_.SetPostTags(7, "go"));
  // A tag name the column refuses: parsing fails after "go" was found.
  db_.ExecRaw("ALTER TABLE tags ADD CONSTRAINT no_rust CHECK (slug <> 'rust')");
  // All names must be resolved to ids before the old links are touched. When "rust" is refused,
  // the post still has "go" and has not gained "web".
  auto failed = service_.SetPostTags(7, "web, rust");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(PostTagSlugs(7), std::vector<std::string>{"go"});
}

TEST_F(TagServiceTest, UnknownSlugIsRecordNotFound) {
  auto found = service_.GetPostsByTag("nope", 1, 20);
  ASSERT_FALSE(found.has_value());
  EXPECT_TRUE(found.error().Is(ErrTagNotFound));
}

TEST_F(TagServiceTest, PagesOfPostsByTag) {
  db_.ExecRaw(
      "INSERT INTO users (id, email, password_hash, username) VALUES (1, 'a@x.test', 'h', "
      "'alice')");
  // Each post is one hour older than the one before, so p1 is the newest and the expected order is
  // p1 to p5.
  for (int i = 1; i <= 5; ++i) {
    db_.ExecRaw("INSERT INTO posts (title, user_id, status, created_at) VALUES ('p" +
                std::to_string(i) + "', 1, 'approved', now() - interval '" + std::to_string(i) +
                " hours')");
  }
  auto tag_ids = service_.ParseAndSave("go");
  ASSERT_TRUE(tag_ids.has_value());
  // Links every post in the table to the tag in one statement.
  db_.ExecRaw("INSERT INTO post_tags (post_id, tag_id) SELECT id, " +
              std::to_string(tag_ids->front()) + " FROM posts");
  struct Case {
    std::int64_t page, size;
    std::vector<std::string> titles;
  };
  // Page 3 of size 2 skips four posts and leaves p5; page 4 skips six and is empty, though still a
  // success with a total of 5. Pages below 1 count as page 1. For INT64_MAX, a plain (page - 1) *
  // size would not fit in 64 bits.
  const Case cases[] = {
      {1, 2, {"p1", "p2"}},
      {3, 2, {"p5"}},
      {4, 2, {}},
      {0, 2, {"p1", "p2"}},
      {-5, 2, {"p1", "p2"}},
      {1, 0, {"p1", "p2", "p3", "p4", "p5"}},  // size 0 counts as 20
      {INT64_MAX, 20, {}},                     // no overflow
  };
  for (const auto& c : cases) {
    auto found = service_.GetPostsByTag("go", c.page, c.size);
    ASSERT_TRUE(found.has_value()) << c.page;
    EXPECT_EQ(found->total, 5);
    std::vector<std::string> titles;
    for (const auto& p : found->posts) titles.push_back(p.title);
    EXPECT_EQ(titles, c.titles) << c.page << " " << c.size;
  }
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// A tag string is refused before any lookup when it names too many tags or
// is too long; empty pieces do not count.
TEST(CheckTagStringTest, Table) {
  std::string ten, eleven;
  // The string ends with a comma, so its last piece is empty. It holds exactly ten names, and
  // appending "t10" makes the eleventh.
  for (int i = 0; i < 10; ++i) ten += "t" + std::to_string(i) + ",";
  eleven = ten + "t10";
  struct Case {
    std::string tags;
    bool ok;
  };
  // The limits are inclusive: ten names and 1024 bytes pass, eleven names or 1025 bytes do not.
  // The last case is a mebibyte of commas, which names no tag at all and so is refused for its
  // length alone. A single name of 1024 bytes passes here, since the 50-byte limit on a piece
  // belongs to parsing.
  const Case cases[] = {{"", true},
                        {ten, true},
                        {ten + ",, ,", true},
                        {eleven, false},
                        {std::string(1024, 'a'), true},
                        {std::string(1025, 'a'), false},
                        {std::string(1 << 20, ','), false}};
  for (const auto& c : cases) {
    // Only the first 40 bytes are printed, or a failure on the last case would put a mebibyte in
    // the test output.
    EXPECT_EQ(CheckTagString(c.tags).has_value(), c.ok) << c.tags.substr(0, 40);
  }
}

}  // namespace
}  // namespace lv::posts
