/*
 * Maps category records to rows of the categories table. Both lists go through List, and reads and
 * inserts share one column list and scanner. Deletion sets deleted_at; reads, updates and further
 * deletes then pass the row over. Missing rows and slug conflicts become category errors, while
 * other database errors are passed on unchanged.
 */
#include "features/categories/category_repo.h"

#include "db/querier.h"
#include "db/row_scan.h"
#include "features/categories/category_errors.h"

namespace lv::categories {
namespace {

// The order must match the indexes in ScanCategory; adding a column in the middle shifts those
// after it.
const std::string kCategoryColumns =
    "id, " + db::MicrosOf("created_at") + ", " + db::MicrosOf("updated_at") + ", " +
    db::MicrosOf("deleted_at") + ", name, slug, description, parent_id, sort";

model::Category ScanCategory(const pqxx::row& r) {
  model::Category c;
  c.id = r[0].as<std::int64_t>();
  c.created_at = db::TimeOr0(r[1]);
  c.updated_at = db::TimeOr0(r[2]);
  c.deleted_at = db::OptMicros(r[3]);
  c.name = db::Text(r[4]);
  c.slug = db::Text(r[5]);
  c.description = db::Text(r[6]);
  // Null for a top-level category, so it stays optional and is not read as 0.
  c.parent_id = db::OptInt(r[7]);
  c.sort = db::Int(r[8]);
  return c;
}

}  // namespace

// `where` is joined into the SQL as it stands, so it must be constant text beginning with " AND".
// Equal sort values fall back to id, which keeps the order stable.
Result<std::vector<model::Category>> CategoryRepo::List(const std::string& where) {
  auto res = db_.Exec("SELECT " + kCategoryColumns + " FROM categories WHERE deleted_at IS NULL" +
                      where + " ORDER BY sort ASC, id ASC");
  if (!res) return Fail(res.error());
  std::vector<model::Category> out;
  out.reserve(res->size());
  for (const auto& row : *res) out.push_back(ScanCategory(row));
  return out;
}

Result<std::vector<model::Category>> CategoryRepo::ListAll() { return List(""); }

Result<std::vector<model::Category>> CategoryRepo::GetLeaves() {
  // The IS NOT NULL is essential: with one null in the list, NOT IN is never true and no leaf
  // would be found.
  return List(
      " AND id NOT IN (SELECT DISTINCT parent_id FROM categories WHERE parent_id IS NOT NULL)");
}

Result<model::Category> CategoryRepo::FindByID(std::int64_t id) {
  auto row = db_.ExecOne(
      "SELECT " + kCategoryColumns + " FROM categories WHERE id = $1 AND deleted_at IS NULL",
      db::Args(id));
  if (!row) {
    // Separates a missing or deleted category from a failed query.
    if (row.error().Is(db::ErrNoRows)) return Fail(ErrCategoryNotFound);
    return Fail(row.error());
  }
  return ScanCategory(*row);
}

Result<void> CategoryRepo::Create(model::Category& category) {
  auto row = db_.ExecOne(
      "INSERT INTO categories (name, slug, description, parent_id, sort, created_at, updated_at) "
      "VALUES ($1, $2, $3, $4, $5, now(), now()) RETURNING " +
          kCategoryColumns,
      db::Args(category.name, category.slug, category.description, category.parent_id,
               category.sort));
  if (!row) {
    // The slug's is the table's only unique index.
    if (row.error().Is(db::ErrUniqueViolation)) return Fail(ErrCategorySlugTaken);
    return Fail(row.error());
  }
  // Replaces the caller's record with the stored row, so it now has the id and times set by the
  // database.
  category = ScanCategory(*row);
  return {};
}

// Writes all the editable fields, so the caller must pass a complete record; an unset parent_id
// makes the category top-level.
Result<void> CategoryRepo::Update(const model::Category& category) {
  auto res = db_.Exec(
      "UPDATE categories SET name = $2, slug = $3, description = $4, parent_id = $5, sort = $6, "
      "updated_at = now() WHERE id = $1 AND deleted_at IS NULL",
      db::Args(category.id, category.name, category.slug, category.description, category.parent_id,
               category.sort));
  if (!res) {
    // Relies on the slug having the table's one unique index, as in Create.
    if (res.error().Is(db::ErrUniqueViolation)) return Fail(ErrCategorySlugTaken);
    return Fail(res.error());
  }
  // The statement succeeds even when no live row has this id, so the count is what reveals it.
  if (res->affected_rows() == 0) return Fail(ErrCategoryNotFound);
  return {};
}

Result<void> CategoryRepo::Delete(std::int64_t id) {
  auto res =
      db_.Exec("UPDATE categories SET deleted_at = now() WHERE id = $1 AND deleted_at IS NULL",
               db::Args(id));
  if (!res) return Fail(res.error());
  // The affected rows are not checked: deleting an absent or already deleted category succeeds and
  // keeps the first deletion time.
  return {};
}

}  // namespace lv::categories
