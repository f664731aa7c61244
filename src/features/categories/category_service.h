// The staff-maintained category tree: the whole tree for the back office,
// the leaf categories that posts may be filed under.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "model/post.h"

namespace lv::categories {
class CategoryStore;
}

namespace lv::categories {

class CategoryService {
 public:
  // `store` must outlive the service.
  explicit CategoryService(CategoryStore& store) : store_(store) {}

  // The top-level categories (no parent), each with its children at every
  // depth; siblings ordered by sort, then id. A category whose parent is
  // missing (deleted) is left out together with everything below it.
  [[nodiscard]] Result<std::vector<model::Category>> Tree();
  // Categories that no category names as parent, ordered by sort, then id.
  [[nodiscard]] Result<std::vector<model::Category>> GetLeaves();
  // Stores a new category and fills in its id and times. A slug already
  // used (by any category, deleted ones too) fails.
  [[nodiscard]] Result<void> Create(model::Category& category);
  // Replaces name, slug, description, parent and sort of the live category
  // `category.id`; ErrCategoryNotFound when there is none.
  [[nodiscard]] Result<void> Update(const model::Category& category);
  // Soft-deletes; children and the posts filed under it stay as they are.
  [[nodiscard]] Result<void> Delete(std::int64_t id);

 private:
  CategoryStore& store_;
};

}  // namespace lv::categories
