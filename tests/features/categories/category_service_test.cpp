// The category tree and leaves over a real database through the real store.
#include "features/categories/category_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/migrate.h"
#include "db/querier.h"
#include "db/schema.h"
#include "features/categories/category_errors.h"
#include "features/categories/category_repo.h"
#include "support/test_db.h"

namespace lv::categories {
namespace {

// Exercises the service directly, without HTTP, on a freshly migrated database. Most tests build a
// small hierarchy through Add and compare lists of names, which makes both membership and order
// visible in one check.
class CategoryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }

  // The name doubles as the slug, and slugs are unique, so a test must not add the same name
  // twice. Create writes the new id into the object passed to it, which is where the return value
  // comes from.
  std::int64_t Add(const std::string& name, std::int64_t sort,
                   std::optional<std::int64_t> parent = std::nullopt) {
    model::Category c;
    c.name = name;
    c.slug = name;
    c.sort = sort;
    c.parent_id = parent;
    auto ok = service_.Create(c);
    EXPECT_TRUE(ok.has_value()) << name;
    return c.id;
  }

  static std::vector<std::string> NamesOf(const std::vector<model::Category>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.name);
    return out;
  }

  testing::TestDatabase db_;
  categories::CategoryRepo repo_{db_.pool()};
  CategoryService service_{repo_};
};

// A leaf is a category without children, so in the chain A, B, C only C qualifies, however deep it
// lies.
TEST_F(CategoryServiceTest, TreeCarriesEveryLevelAndLeavesAreTheBottom) {
  const auto a = Add("A", 0);
  const auto b = Add("B", 1, a);
  Add("C", 2, b);

  auto tree = service_.Tree();
  ASSERT_TRUE(tree.has_value());
  ASSERT_EQ(NamesOf(*tree), std::vector<std::string>{"A"});
  ASSERT_EQ(NamesOf(tree->front().children), std::vector<std::string>{"B"});
  EXPECT_EQ(NamesOf(tree->front().children.front().children), std::vector<std::string>{"C"});

  auto leaves = service_.GetLeaves();
  ASSERT_TRUE(leaves.has_value());
  EXPECT_EQ(NamesOf(*leaves), std::vector<std::string>{"C"});
}

TEST_F(CategoryServiceTest, SiblingsBySortThenIdAndDeletedParentsDropTheirBranch) {
  const auto root = Add("root", 5);
  Add("z", 1, root);
  Add("y", 0, root);
  Add("x", 1, root);
  const auto gone = Add("gone", 0);
  Add("orphan", 0, gone);
  Add("first", 0);

  ASSERT_TRUE(service_.Delete(gone));
  // Deleting an already deleted row counts as success, so a repeated request needs no special
  // handling by the caller.
  ASSERT_TRUE(service_.Delete(gone));  // a second delete is harmless
  auto tree = service_.Tree();
  ASSERT_TRUE(tree.has_value());
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(NamesOf(*tree), (std::vector<std::string>{"first", "root"}));
  EXPECT_EQ(NamesOf(tree->back().children), (std::vector<std::string>{"y", "z", "x"}));

  // The orphan of a deleted parent is still a leaf.
  auto leaves = service_.GetLeaves();
  ASSERT_TRUE(leaves.has_value());
  // Leaves are one flat list ordered by sort and then by id, across all branches. Those with sort
  // 0 come first as y, orphan, first, in the order they were added; z and x follow with sort 1.
  // The root is missing because it has children.
  EXPECT_EQ(NamesOf(*leaves), (std::vector<std::string>{"y", "orphan", "first", "z", "x"}));
}

// Deletion only marks the row, and the check for children still sees it. The parent stays out of
// the leaves although its only child is gone.
TEST_F(CategoryServiceTest, ADeletedChildStillMakesItsParentNoLeaf) {
  const auto parent = Add("parent", 0);
  ASSERT_TRUE(service_.Delete(Add("child", 0, parent)));
  auto leaves = service_.GetLeaves();
  ASSERT_TRUE(leaves.has_value());
  EXPECT_TRUE(leaves->empty());
}

TEST_F(CategoryServiceTest, SlugsAreUniqueAcrossDeletedRowsToo) {
  const auto id = Add("dup", 0);
  model::Category again;
  again.name = "other";
  again.slug = "dup";
  auto failed = service_.Create(again);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Is(ErrCategorySlugTaken));

  ASSERT_TRUE(service_.Delete(id));
  // The deleted row keeps its slug reserved, so the same object is refused a second time.
  EXPECT_FALSE(service_.Create(again).has_value());
}

TEST_F(CategoryServiceTest, UpdateReplacesFieldsOfLiveRowsOnly) {
  const auto parent = Add("parent", 0);
  model::Category c;
  c.name = "child";
  c.slug = "child";
  c.description = "old";
  c.parent_id = parent;
  ASSERT_TRUE(service_.Create(c));

  // Only the id, name and sort are set. The other fields keep the defaults of the type and are
  // written as such, so an update is a full replacement and a caller must resend what it wants to
  // keep.
  model::Category changed;
  changed.id = c.id;
  changed.name = "renamed";
  changed.sort = 9;
  ASSERT_TRUE(service_.Update(changed));
  auto stored = repo_.FindByID(c.id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "renamed");
  EXPECT_EQ(stored->slug, "");
  EXPECT_EQ(stored->description, "");
  EXPECT_FALSE(stored->parent_id.has_value());
  EXPECT_EQ(stored->sort, 9);
  // The creation time is the exception to the replacement: it keeps the value Create filled in.
  EXPECT_EQ(stored->created_at, c.created_at);

  ASSERT_TRUE(service_.Delete(c.id));
  // A deleted id and one that never existed give the same error, so callers cannot tell the two
  // apart.
  for (std::int64_t id : {c.id, std::int64_t{424242}}) {
    changed.id = id;
    auto failed = service_.Update(changed);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().Is(ErrCategoryNotFound));
  }
}

}  // namespace
}  // namespace lv::categories
