#include "features/categories/category_service.h"

#include <unordered_map>

#include "features/categories/category_errors.h"
#include "features/categories/category_repo.h"

namespace lv::categories {
namespace {

using ChildIndex = std::unordered_map<std::int64_t, std::vector<const model::Category*>>;

// Deeper levels are left out of the tree: a chain of parents as long as the
// table must not exhaust the stack.
constexpr int kMaxTreeDepth = 16;

// `node` with its descendants. Every category has one parent, so walking
// down from a root never meets a cycle; categories caught in a parent cycle
// are never reached from a root.
model::Category WithChildren(const model::Category& node, const ChildIndex& children,
                             int depth = 1) {
  model::Category out = node;
  auto it = children.find(node.id);
  if (it == children.end() || depth >= kMaxTreeDepth) return out;
  out.children.reserve(it->second.size());
  for (const model::Category* child : it->second) {
    out.children.push_back(WithChildren(*child, children, depth + 1));
  }
  return out;
}

}  // namespace

Result<std::vector<model::Category>> CategoryService::Tree() {
  auto all = store_.ListAll();
  if (!all) return Fail("查询分类失败", all.error());
  // The list is in sort order, so children collected in list order keep it.
  ChildIndex children;
  for (const auto& c : *all) {
    if (c.parent_id) children[*c.parent_id].push_back(&c);
  }
  std::vector<model::Category> roots;
  for (const auto& c : *all) {
    if (!c.parent_id) roots.push_back(WithChildren(c, children));
  }
  return roots;
}

Result<std::vector<model::Category>> CategoryService::GetLeaves() {
  auto leaves = store_.GetLeaves();
  if (!leaves) return Fail("查询分类失败", leaves.error());
  return leaves;
}

Result<void> CategoryService::Create(model::Category& category) {
  if (auto ok = store_.Create(category); !ok) return Fail("创建分类失败", ok.error());
  return {};
}

Result<void> CategoryService::Update(const model::Category& category) {
  if (category.parent_id && *category.parent_id == category.id) {
    return Fail(ErrCategoryParentInvalid);
  }
  if (auto ok = store_.Update(category); !ok) return Fail("更新分类失败", ok.error());
  return {};
}

Result<void> CategoryService::Delete(std::int64_t id) {
  if (auto ok = store_.Delete(id); !ok) return Fail("删除分类失败", ok.error());
  return {};
}

}  // namespace lv::categories
