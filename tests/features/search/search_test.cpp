// Search over a real database: what each query must find first and must
// not find, what a visitor may not see, edits, paging, bad input, and the
// back-fill of rows stored without terms.
#include <gtest/gtest.h>

#include "features/search/search_backfill.h"
#include "features/search/search_repo.h"
#include "features/search/search_service.h"
#include "http/request.h"
#include "support/community.h"

namespace lv::search {
namespace {

using ::lv::testing::Reply;
using nlohmann::json;

// Posts are written through the studio route as a signed-in author and searched through the public
// route with no session, so results are those of a visitor. Write hands back the id, and Found
// reduces an answer to ids in ranking order, which is what the tests compare.
class SearchTest : public ::lv::testing::CommunityFixture {
 protected:
  void SetUp() override {
    CommunityFixture::SetUp();
    author_ = SignUp("author@example.com");
  }

  // The title and body go through the real save path, so the search terms are made the way they
  // are for any post. The id is read from the answer because the tests identify posts by it.
  std::int64_t Write(const std::string& title, const std::string& body) {
    Reply r = Do("POST", "/api/studio/posts", json({{"title", title}, {"body", body}}).dump(),
                 {.sid = author_.sid});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["data"]["id"].get<std::int64_t>();
  }

  // `q` is escaped here but `extra` is appended as it stands, so it must begin with "&" and
  // already be fit for a URL.
  Reply Search(const std::string& q, const std::string& extra = "") {
    return Do("GET", "/api/search?q=" + http::QueryEscape(q) + extra);
  }

  // Keeps the order of the answer and asks for no page, so it sees the first page alone.
  std::vector<std::int64_t> Found(const std::string& q) {
    Reply r = Search(q);
    EXPECT_EQ(r.status, 200) << q << ": " << r.text;
    std::vector<std::int64_t> ids;
    for (const auto& item : r.body["data"]["items"]) ids.push_back(item["id"].get<std::int64_t>());
    return ids;
  }

  Account author_;
};

TEST_F(SearchTest, QueriesFindTheRightPostsFirst) {
  const auto a = Write("支持中文吗", "这里讨论编码。");
  const auto b = Write("分布式数据库系统", "介绍一致性与复制。");
  const auto c = Write("PostgreSQL 性能调优", "索引与查询计划。");
  // This post has PostgreSQL, 性能 and 中文 in its body but not in its title. It must therefore rank
  // below a and c, which carry the words in their titles.
  const auto d = Write("杂谈", "我们用 PostgreSQL 做了很多事情，性能不错；也聊到中文分词。");
  const auto e = Write("数据 库存管理", "仓库里的货物。");
  const auto f = Write("English only", "nothing to see");

  // `first` must match the top of the results in order, and `absent` may appear nowhere. A post in
  // neither list is left open, as b and e are for 库, where the order between them is not fixed.
  struct Case {
    std::string query;
    std::vector<std::int64_t> first;  // in this order, at the top
    std::vector<std::int64_t> absent;
  } cases[] = {
      {"中文", {a, d}, {b, c, e, f}},
      {"数据库", {b}, {a, c, d, e, f}},  // 数据 and 库存 stand apart in e
      {"PostgreSQL 性能", {c, d}, {a, b, e, f}},
      {"ＰＯＳＴＧＲＥＳＱＬ", {c, d}, {a, b, e, f}},  // full-width letters
      {"postgresql性能调优", {c}, {a, b, d, e, f}},
      {"中", {a, d}, {b, c, e, f}},  // one character
      {"库", {}, {a, c, d, f}},
      {"english", {f}, {a, b, c, d, e}},
      {"！？……", {}, {a, b, c, d, e, f}},  // punctuation only
      {"a & b | !c", {}, {a, b, c, d, e, f}},
  };
  for (const auto& tc : cases) {
    std::vector<std::int64_t> found = Found(tc.query);
    // Stops the test when there are too few results, as the loop below would otherwise read past
    // the end of `found`.
    ASSERT_GE(found.size(), tc.first.size()) << tc.query;
    for (std::size_t i = 0; i < tc.first.size(); ++i) EXPECT_EQ(found[i], tc.first[i]) << tc.query;
    for (auto id : tc.absent) {
      EXPECT_EQ(std::count(found.begin(), found.end(), id), 0) << tc.query << " found " << id;
    }
  }
  // The table could not name b and e for this query without fixing their order, so their presence
  // is checked here: one has the character in 数据库, the other in 库存 and 仓库.
  auto lib = Found("库");
  EXPECT_EQ(std::count(lib.begin(), lib.end(), b) + std::count(lib.begin(), lib.end(), e), 2);
}

TEST_F(SearchTest, ResultsCarryHighlightsAsData) {
  // The 400 letters push the match far from the start of the body, so a snippet around it has to
  // leave the opening out. The tags are part of the post's own text.
  const auto id =
      Write("支持中文吗", "开头。" + std::string(400, 'x') + " 这里说的是<b>中文</b>排版。");
  Reply r = Search("中文");
  ASSERT_EQ(r.status, 200) << r.text;
  const json& item = r.body["data"]["items"][0];
  EXPECT_EQ(item["id"], id);
  EXPECT_EQ(item["title"], "支持中文吗");
  // The parts cover the whole title in order and join back to it: 支持, 中文, 吗, with the middle one
  // marked as the hit.
  EXPECT_EQ(
      item["title_parts"],
      json::parse(
          R"([{"text":"支持","hit":false},{"text":"中文","hit":true},{"text":"吗","hit":false}])"));
  std::string snippet;
  bool marked = false;
  // Joins the parts back into plain text and, on the way, looks for one marked part that is
  // exactly the query.
  for (const auto& p : item["snippet_parts"]) {
    snippet += p["text"].get<std::string>();
    marked = marked || (p["hit"] == true && p["text"] == "中文");
  }
  EXPECT_TRUE(marked) << snippet;
  // A reverse search limited to position 0 is a prefix test: it gives 0 when the snippet opens
  // with the ellipsis and npos otherwise.
  EXPECT_EQ(snippet.rfind("…", 0), 0u) << "cut before the match: " << snippet;
  EXPECT_NE(snippet.find("<b>"), std::string::npos) << "text stays text; the page escapes it";
}

// The five titles share the word 量子 and the bodies are equal, so what separates the posts is the
// one column each update changes: status, visibility, deletion or schedule.
TEST_F(SearchTest, OnlyWhatAVisitorMaySeeIsFound) {
  const auto shown = Write("可见的量子文章", "正文");
  const auto pending = Write("待审的量子文章", "正文");
  const auto priv = Write("私密的量子文章", "正文");
  const auto gone = Write("删除的量子文章", "正文");
  const auto later = Write("定时的量子文章", "正文");
  Exec("UPDATE posts SET status = 'pending' WHERE id = $1", db::Args(pending));
  Exec("UPDATE posts SET visibility = 'private' WHERE id = $1", db::Args(priv));
  Exec("UPDATE posts SET deleted_at = NOW() WHERE id = $1", db::Args(gone));
  Exec("UPDATE posts SET scheduled_at = NOW() + interval '1 day' WHERE id = $1", db::Args(later));
  // The word is searched once, after all the updates, so no result kept from an earlier search can
  // decide the outcome. Comparing whole vectors fails on a missing post as well as on an extra
  // one.
  EXPECT_EQ(Found("量子"), std::vector<std::int64_t>{shown});
}

TEST_F(SearchTest, TheLiveTextIsWhatIsFound) {
  const auto id = Write("旧标题叫苹果", "正文");
  // This search also puts a result for 苹果 in place before the edit, which the checks after
  // approval need in order to show that it is dropped.
  EXPECT_EQ(Found("苹果"), std::vector<std::int64_t>{id});
  // An edit of a published post waits for review: the live text stays.
  Reply r = Do("PUT", "/api/studio/posts/" + std::to_string(id),
               json({{"title", "新标题叫香蕉"}, {"body", "正文"}, {"visibility", "public"}}).dump(),
               {.sid = author_.sid});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(Found("苹果"), std::vector<std::int64_t>{id});
  // The waiting title must not leak into search. The empty answer matters again below, where the
  // same query has to find the post after approval.
  EXPECT_TRUE(Found("香蕉").empty());
  // Approved, the revision becomes the live text, and the kept results
  // are dropped at once.
  Account admin = SignUp("admin@example.com", "admin");
  r = Do("POST", "/api/admin/posts/" + std::to_string(id) + "/approve", "", {.sid = admin.sid});
  ASSERT_EQ(r.status, 200) << r.text;
  // Both words were searched shortly before, with the opposite outcome. A result kept past the
  // approval would fail one of these two checks.
  EXPECT_TRUE(Found("苹果").empty());
  EXPECT_EQ(Found("香蕉"), std::vector<std::int64_t>{id});
}

TEST_F(SearchTest, PagesFollowThePagingRule) {
  // All 25 titles contain 星空, so the totals are known: pages of 10 give 10, 10 and 5, and pages of
  // 20 give 20 and 5.
  for (int i = 0; i < 25; ++i) Write("第 " + std::to_string(i) + " 篇星空笔记", "正文");
  // A page size of 1000 is answered with 20 items and a negative page with the first one. A page
  // past the end, even one too large for 32 bits, is no error: it gives an empty list with the
  // totals intact.
  struct Case {
    std::string extra;
    std::size_t items;
    std::int64_t total_pages;
  } cases[] = {{"&page_size=10", 10, 3},
               {"&page_size=10&page=3", 5, 3},
               {"&page_size=10&page=4", 0, 3},
               {"&page_size=1000", 20, 2},
               {"&page=-5", 20, 2},
               {"&page=99999999999999999", 0, 2}};
  for (const auto& c : cases) {
    Reply r = Search("星空", c.extra);
    ASSERT_EQ(r.status, 200) << c.extra << r.text;
    EXPECT_EQ(r.body["data"]["items"].size(), c.items) << c.extra;
    EXPECT_EQ(r.body["data"]["total"], 25) << c.extra;
    EXPECT_EQ(r.body["data"]["total_pages"], c.total_pages) << c.extra;
  }
}

TEST_F(SearchTest, BadQueriesGetAClearAnswer) {
  // The query goes into the URL as written, since escaping it again would turn the broken byte
  // sequences into harmless text. The two long cases sit on either side of the limit: 100 letters
  // pass, 101 do not.
  struct Case {
    std::string raw_query;  // already escaped
    int status;
  } cases[] = {
      {"", 400},
      {"%20%E3%80%80%20", 400},  // spaces only
      {"%01abc", 400},           // a control character
      {"%ED%A0%80", 400},        // a lone surrogate
      {"%FF%FE", 400},           // not UTF-8
      {http::QueryEscape(std::string(101, 'a')), 400},
      {http::QueryEscape(std::string(100, 'a')), 200},
      {"%27%3B--%20%5C", 200},  // punctuation: no terms, no results
  };
  for (const auto& c : cases) {
    Reply r = Do("GET", "/api/search?q=" + c.raw_query);
    EXPECT_EQ(r.status, c.status) << c.raw_query << ": " << r.text;
    if (c.status == 400) {
      EXPECT_FALSE(r.body["message"].get<std::string>().empty());
    }
  }
  // The page without a query is a normal visit and answers 200, while the API refuses an empty one
  // with 400.
  EXPECT_EQ(Do("GET", "/search").status, 200);
  Reply long_page = Do("GET", "/search?q=" + http::QueryEscape(std::string(300, 'a')));
  // A refused query still renders the search page, with status 400 and the reason in its data, so
  // the visitor gets a page and not bare JSON.
  EXPECT_EQ(long_page.status, 400);
  ASSERT_FALSE(renderer_.calls.empty());
  EXPECT_EQ(renderer_.calls.back().first, "search/index.html");
  EXPECT_EQ(renderer_.calls.back().second["Error"], "搜索词过长，最多 100 个字");
}

TEST_F(SearchTest, TheBackfillWritesTermsOfOlderRows) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(Write("早年的银河故事 " + std::to_string(i), "正文"));
  // Clears the terms of every post, which puts the rows in the state of those stored before terms
  // were written.
  Exec("UPDATE posts SET search_vector = NULL");
  SearchRepo repo(db_.pool());
  // With a lifetime of zero seconds the empty first result is not kept. Otherwise the second
  // search could repeat it and hide the work of the back-fill.
  SearchService uncached(repo, SystemClock::Instance(), std::chrono::seconds(0));
  auto before = uncached.Search("银河", 1, 20);
  ASSERT_TRUE(before);
  EXPECT_EQ((*before)->total, 0);
  {
    // The block ends the back-fill object's life before the checks, and Wait comes first, so the
    // rows are read after its work and not during it.
    SearchBackfill backfill(repo);
    backfill.Wait();
  }
  EXPECT_EQ(Number("SELECT count(*) FROM posts WHERE search_vector IS NULL"), 0);
  auto after = uncached.Search("银河", 1, 20);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)->total, 7);
}

}  // namespace
}  // namespace lv::search
