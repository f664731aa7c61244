#include "db/seed.h"

#include <array>

namespace lv::db {

Result<void> SeedCommunityFund(Querier& db) {
  // ON CONFLICT keeps concurrent starts from inserting twice or failing.
  auto res = db.Exec(
      "INSERT INTO community_funds (id, balance) VALUES (1, 0) ON CONFLICT (id) DO NOTHING");
  if (!res) return Fail(res.error());
  return {};
}

Result<void> EnsureEmailIndexes(Querier& db, std::string* failed_statement) {
  static const std::array<std::string, 4> kStatements = {
      "DROP INDEX IF EXISTS idx_users_email",
      "CREATE INDEX IF NOT EXISTS idx_users_email ON users (email)",
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_users_email_active ON users (email) "
      "WHERE deleted_at IS NULL",
      // Lookups ignore case; addresses stored before they were kept in lower
      // case are found too.
      "CREATE INDEX IF NOT EXISTS idx_users_email_lower ON users (lower(email))",
  };
  for (const auto& sql : kStatements) {
    auto res = db.Exec(sql);
    if (!res) {
      if (failed_statement) *failed_statement = sql;
      return Fail(res.error());
    }
  }
  return {};
}

}  // namespace lv::db
