// The back-office category page and API, called directly over a real
// database (guards are the route table's and tested there).
#include "features/categories/category_controller.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/schema.h"
#include "features/categories/category_repo.h"
#include "features/categories/category_service.h"
#include "support/fake_renderer.h"
#include "support/test_db.h"

namespace lv::categories {
namespace {

using nlohmann::json;

using RecordingRenderer = ::lv::testing::FakeRenderer;

// The answer reduced to what the tests compare. For a response that is not JSON, body holds the
// parser's discarded value.
struct Reply {
  int status = 0;
  json body;
};

// Calls controller actions as plain member functions with a hand-built context, so no routing,
// session or guard takes part. Requests pass through the real service and repository to a migrated
// database, while pages end in a recording renderer whose calls can be inspected.
class CategoryControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }

  using Action = void (CategoryController::*)(http::Context&);

  // The path is the same for every action, since the action is chosen by the pointer and not by a
  // route. The id parameter is set only when given, so List and Create see none at all. Parsing is
  // told not to throw, which lets the page action go through the same helper as the JSON ones.
  Reply Call(Action action, const std::string& body = "", const std::string& id = "") {
    http::Request req;
    req.path = "/api/admin/categories";
    req.body = body;
    http::Context ctx(std::move(req));
    if (!id.empty()) ctx.SetParams({{"id", id}});
    ctx.SetRenderer(&renderer_);
    (controller_.*action)(ctx);
    return {ctx.response().status, json::parse(ctx.response().body, nullptr, false)};
  }

  // Ties the success flag to the status: true exactly when the answer is 200. A refusal that still
  // claimed success would fail here.
  static void ExpectAnswer(const Reply& r, int status, const std::string& message) {
    EXPECT_EQ(r.status, status) << r.body;
    EXPECT_EQ(r.body["success"], status == 200) << r.body;
    EXPECT_EQ(r.body["message"], message) << r.body;
  }

  json Tree() {
    Reply r = Call(&CategoryController::List);
    EXPECT_EQ(r.status, 200);
    return r.body["data"];
  }

  testing::TestDatabase db_;
  // The order of these members matters. Each takes a reference to the one before it, and members
  // are built in the order of their declaration and destroyed in reverse.
  categories::CategoryRepo repo_{db_.pool()};
  categories::CategoryService service_{repo_};
  CategoryController controller_{service_};
  RecordingRenderer renderer_;
};

TEST_F(CategoryControllerTest, CreateUpdateDeleteRoundTrip) {
  ExpectAnswer(Call(&CategoryController::Create,
                    R"({"name":"技术","slug":"tech","description":"d","sort":2})"),
               200, "分类已创建");
  // The parent is named as 1 because the first insert into a fresh table gets that id. The body's
  // own id and the malformed created_at are ignored without an error.
  ExpectAnswer(Call(&CategoryController::Create,
                    R"({"id":99,"name":"前端","slug":"fe","parent_id":1,"created_at":"x"})"),
               200, "分类已创建");
  json tree = Tree();
  ASSERT_EQ(tree.size(), 1u) << tree;
  EXPECT_EQ(tree[0]["name"], "技术");
  EXPECT_EQ(tree[0]["description"], "d");
  EXPECT_EQ(tree[0]["children"][0]["name"], "前端");
  EXPECT_EQ(tree[0]["children"][0]["id"], 2);  // the body's id is not taken

  // Every field is replaced; left-out ones become empty, 0 or no parent.
  ExpectAnswer(Call(&CategoryController::Update, R"({"name":"Web","slug":"web"})", "2"), 200,
               "分类已更新");
  tree = Tree();
  // Leaving out parent_id moved the child to the top level, so there are now two roots.
  ASSERT_EQ(tree.size(), 2u) << tree;
  // The omitted sort became 0, which puts the renamed category ahead of the other root with its
  // sort of 2.
  EXPECT_EQ(tree[0]["name"], "Web");
  // An absent parent and an empty list of children are left out of the JSON, not written as null
  // or an empty array. A reader of the tree has to test for the key.
  EXPECT_FALSE(tree[0].contains("parent_id"));
  EXPECT_FALSE(tree[1].contains("children"));

  ExpectAnswer(Call(&CategoryController::Delete, "", "2"), 200, "分类已删除");
  EXPECT_EQ(Tree().size(), 1u);
  // Mistakes of the caller are refusals, not server faults.
  ExpectAnswer(Call(&CategoryController::Update, R"({"name":"x"})", "2"), 404, "分类不存在");
  ExpectAnswer(Call(&CategoryController::Update, R"({"name":"x","parent_id":1})", "1"), 400,
               "上级分类不能是自己");
}

// The clash is reported as 409 on both ways in: inserting a new row and changing the slug of an
// existing one.
TEST_F(CategoryControllerTest, RepeatedSlugIsRefused) {
  ExpectAnswer(Call(&CategoryController::Create, R"({"name":"a","slug":"same"})"), 200,
               "分类已创建");
  ExpectAnswer(Call(&CategoryController::Create, R"({"name":"b","slug":"same"})"), 409,
               "分类标识已存在");
  ExpectAnswer(Call(&CategoryController::Create, R"({"name":"c","slug":"other"})"), 200,
               "分类已创建");
  // The refused insert used up id 2.
  ExpectAnswer(Call(&CategoryController::Update, R"({"name":"c","slug":"same"})", "3"), 409,
               "分类标识已存在");
}

TEST_F(CategoryControllerTest, BodiesThatAreNotACategoryAre400) {
  // One character over the limit of 50. The Chinese name below is also 51 characters long, though
  // three times as many bytes.
  const std::string long_name(51, 'n');
  std::string long_chinese;
  for (int i = 0; i < 51; ++i) long_chinese += "字";
  // Wrong shapes, wrong types and values out of range all get one answer. The large sort is 2^63,
  // one above the greatest signed 64-bit integer, so it must be refused and not wrapped to a
  // negative number.
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      "\"text\"",
      R"({"name":1})",
      R"({"slug":true})",
      R"({"parent_id":-1})",
      R"({"parent_id":"3"})",
      R"({"parent_id":1.5})",
      R"({"id":-4})",
      R"({"sort":1.5})",
      R"({"sort":"2"})",
      R"({"sort":9223372036854775808})",
      R"({"name":")" + long_name + R"("})",
      R"({"name":")" + long_chinese + R"("})",
      R"({"description":")" + std::string(201, 'd') + R"("})",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    ExpectAnswer(Call(&CategoryController::Create, body), 400, "参数错误");
    // No category exists at this point, so a 400 instead of a 404 shows that the body is checked
    // before the row is looked up.
    ExpectAnswer(Call(&CategoryController::Update, body, "1"), 400, "参数错误");
  }
  // Empty names and slugs, nulls and a 50-character Chinese name are fine.
  std::string chinese50;
  // Fifty of these characters take 150 bytes in UTF-8, so passing shows that the limit counts
  // characters and not bytes.
  for (int i = 0; i < 50; ++i) chinese50 += "字";
  ExpectAnswer(Call(&CategoryController::Create, "{}"), 200, "分类已创建");
  ExpectAnswer(Call(&CategoryController::Create,
                    R"({"name":")" + chinese50 + R"(","slug":"s","parent_id":null,"sort":-3})"),
               200, "分类已创建");
}

TEST_F(CategoryControllerTest, IdsThatAreNotUnsignedDecimalsAre400) {
  // A lenient number parser would accept a leading plus or space and stop quietly at the letter in
  // "1a"; here the whole text must be digits. The last two values exceed the signed and the
  // unsigned 64-bit range.
  for (const std::string id :
       {"abc", "-1", "+1", "1.0", "1a", " 1", "9223372036854775808", "99999999999999999999"}) {
    SCOPED_TRACE(id);
    ExpectAnswer(Call(&CategoryController::Update, R"({"name":"x"})", id), 400, "无效的 ID");
    ExpectAnswer(Call(&CategoryController::Delete, "", id), 400, "无效的 ID");
  }
}

TEST_F(CategoryControllerTest, StoreFailures) {
  // Renaming the table makes each query on it fail while the connection stays usable, which
  // imitates a broken store without stopping the database.
  db_.ExecRaw("ALTER TABLE categories RENAME TO categories_away");
  ExpectAnswer(Call(&CategoryController::List), 500, "查询失败");
  ExpectAnswer(Call(&CategoryController::Delete, "", "1"), 500, "删除失败");

  // The page still renders, with an empty tree.
  Reply page = Call(&CategoryController::Page);
  EXPECT_EQ(page.status, 200);
  ASSERT_EQ(renderer_.calls.size(), 1u);
  EXPECT_EQ(renderer_.calls[0].first, "admin/categories/index.html");
  // The template gets an empty array and not null, so it can loop over the tree even after a
  // failure.
  EXPECT_EQ(renderer_.calls[0].second["Tree"], json::array());
}

TEST_F(CategoryControllerTest, PageCarriesTheTree) {
  ExpectAnswer(Call(&CategoryController::Create, R"({"name":"A","slug":"a"})"), 200, "分类已创建");
  Call(&CategoryController::Page);
  ASSERT_EQ(renderer_.calls.size(), 1u);
  const json& data = renderer_.calls[0].second;
  EXPECT_EQ(data["Title"], "分类管理");
  EXPECT_EQ(data["ExtraCSS"], "/admin/static/css/categories.css");
  EXPECT_EQ(data["ExtraJS"], "/admin/static/js/categories.js");
  EXPECT_EQ(data["IsAdmin"], true);
  ASSERT_EQ(data["Tree"].size(), 1u);
  EXPECT_EQ(data["Tree"][0]["slug"], "a");
}

}  // namespace
}  // namespace lv::categories

namespace lv::categories {
namespace {

// A chain of parents as long as the table stays within the stack: the tree
// stops at its depth bound.
TEST_F(CategoryControllerTest, ALongChainOfParentsIsCutAtTheDepthBound) {
  // Builds one chain of 5000 rows in which row g has parent g - 1. NULLIF turns the 0 computed for
  // row 1 into NULL, which makes it the only root.
  db_.ExecRaw(
      "INSERT INTO categories (id, name, slug, parent_id, sort, created_at, updated_at) "
      "SELECT g, 'c' || g, 's' || g, NULLIF(g - 1, 0), 0, NOW(), NOW() "
      "FROM generate_series(1, 5000) g");
  json node = Tree().at(0);
  int depth = 1;
  while (node.contains("children")) {
    // The assignment takes its value as a copy, so the child is complete before the node that
    // contains it is overwritten.
    node = node["children"].at(0);
    ++depth;
  }
  // The root counts as level 1, so the tree keeps rows 1 to 16 and leaves out the other 4984.
  EXPECT_EQ(depth, 16);
}

}  // namespace
}  // namespace lv::categories
