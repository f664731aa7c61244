// The `categories` table: the staff-maintained category tree, soft-deleted.
// Every read leaves out deleted rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/post.h"

namespace lv::db {
class Querier;
}

namespace lv::categories {

// What the category rules need from the store. Lists are ordered by sort,
// then id. A slug taken by any row, deleted ones included, fails a write
// with an error that Is(db::ErrUniqueViolation).
class CategoryStore {
 public:
  virtual ~CategoryStore() = default;

  [[nodiscard]] virtual Result<std::vector<model::Category>> ListAll() = 0;
  // Categories that no row names as parent (a deleted child still counts).
  [[nodiscard]] virtual Result<std::vector<model::Category>> GetLeaves() = 0;
  // ErrCategoryNotFound when there is no live row `id`.
  [[nodiscard]] virtual Result<model::Category> FindByID(std::int64_t id) = 0;
  // Inserts name, slug, description, parent_id and sort; fills in the new
  // id and times. The record's own id and times are ignored.
  [[nodiscard]] virtual Result<void> Create(model::Category& category) = 0;
  // Writes name, slug, description, parent_id and sort of the live row
  // `category.id`, updated_at now; ErrCategoryNotFound when there is
  // no such row (an update never creates one).
  [[nodiscard]] virtual Result<void> Update(const model::Category& category) = 0;
  // Marks the row deleted; deleting a missing or deleted row succeeds.
  // Children and posts of the category are left as they are.
  [[nodiscard]] virtual Result<void> Delete(std::int64_t id) = 0;
};

class CategoryRepo final : public CategoryStore {
 public:
  // `db` (the pool or a transaction) must outlive the store.
  explicit CategoryRepo(db::Querier& db) : db_(db) {}

  Result<std::vector<model::Category>> ListAll() override;
  Result<std::vector<model::Category>> GetLeaves() override;
  Result<model::Category> FindByID(std::int64_t id) override;
  Result<void> Create(model::Category& category) override;
  Result<void> Update(const model::Category& category) override;
  Result<void> Delete(std::int64_t id) override;

 private:
  Result<std::vector<model::Category>> List(const std::string& where);

  db::Querier& db_;
};

}  // namespace lv::categories
