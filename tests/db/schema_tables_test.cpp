// Transcription checks of the schema table list; no database needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/schema.h"

namespace lv::db {
namespace {

// Returns the first entry with exactly this name, or nullptr. The pointer leads into the list that
// Tables() hands out, so it is good only as long as that list lives. Tests check it with ASSERT_NE
// before reading when a missing table should be reported by name.
const TableDef* Find(const std::string& name) {
  for (const auto& t : Tables()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// The result points into `t.columns`, so `t` must stay alive and unchanged while it is used.
// nullptr means there is no such column, which the soft-delete test uses as an expected answer.
const ColumnDef* FindColumn(const TableDef& t, const std::string& name) {
  for (const auto& c : t.columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Same contract as FindColumn, over the table's own indexes: a name that belongs to another
// table's index gives nullptr.
const IndexDef* FindIndex(const TableDef& t, const std::string& name) {
  for (const auto& ix : t.indexes) {
    if (ix.name == name) return &ix;
  }
  return nullptr;
}

// Compares whole vectors, so a missing, extra or swapped table fails alike. A new table has to be
// entered here at the position it takes in Tables().
TEST(SchemaTablesTest, AllTablesInMigrationOrder) {
  const std::vector<std::string> want = {
      "users",      "audit_submissions", "site_settings",        "notifications",
      "posts",      "post_read_logs",    "post_guest_read_logs", "user_check_ins",
      "user_tasks", "energy_logs",       "post_energize_logs",   "daily_exp_summaries",
      "comments",   "comment_mentions",  "community_funds",      "fund_logs",
      "post_likes", "post_dislikes",     "user_follows",         "daily_like_summaries",
      "folders",    "folder_items",      "announcements",        "categories",
      "tags",       "post_tags"};
  std::vector<std::string> got;
  for (const auto& t : Tables()) got.push_back(t.name);
  EXPECT_EQ(got, want);
}

// The set is matched in both directions: a listed table without the flag fails, and so does a
// flagged table that is not listed.
TEST(SchemaTablesTest, SoftDeleteTablesHaveCommonColumnsFirst) {
  const std::set<std::string> soft = {"users",         "audit_submissions", "notifications",
                                      "posts",         "user_check_ins",    "user_tasks",
                                      "comments",      "folders",           "folder_items",
                                      "announcements", "categories"};
  for (const auto& t : Tables()) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.soft_delete, soft.count(t.name) == 1);
    if (!t.soft_delete) {
      // A table without soft delete must not carry the column at all, so the flag and the columns
      // cannot disagree.
      EXPECT_EQ(FindColumn(t, "deleted_at"), nullptr);
      continue;
    }
    // Guards the fixed positions 0 and 3 read below. As an ASSERT it ends the whole test, so the
    // tables after a short one are not checked in that run.
    ASSERT_GE(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[0].name, "id");
    EXPECT_TRUE(t.columns[0].serial);
    EXPECT_EQ(t.columns[3].name, "deleted_at");
    EXPECT_EQ(t.columns[3].type, "timestamp with time zone");
    // The index name is derived from the table name: `posts` needs `idx_posts_deleted_at`.
    const IndexDef* ix = FindIndex(t, "idx_" + t.name + "_deleted_at");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->columns, std::vector<std::string>{"deleted_at"});
    EXPECT_EQ(t.primary_key, std::vector<std::string>{"id"});
  }
}

// `names` starts afresh for each table, since two tables may both have an `id`, while
// `index_names` collects over all tables.
TEST(SchemaTablesTest, ColumnsIndexesAndKeysAreConsistent) {
  std::set<std::string> index_names;
  for (const auto& t : Tables()) {
    SCOPED_TRACE(t.name);
    std::set<std::string> names;
    for (const auto& c : t.columns) {
      // insert() reports false in `second` when the name is already in the set, which is how a
      // duplicate shows.
      EXPECT_TRUE(names.insert(c.name).second) << "duplicate column " << c.name;
      EXPECT_FALSE(c.type.empty()) << c.name;
      // The rule runs one way: a serial column must be a bigint called `id`, but an `id` need not
      // be serial.
      if (c.serial) {
        EXPECT_EQ(c.name, "id");
        EXPECT_EQ(c.type, "bigint");
      }
    }
    EXPECT_FALSE(t.primary_key.empty());
    // Needs the full set of column names, so it has to come after the column loop.
    for (const auto& k : t.primary_key) EXPECT_EQ(names.count(k), 1u) << "key " << k;
    for (const auto& ix : t.indexes) {
      // Index names share one namespace in PostgreSQL.
      EXPECT_TRUE(index_names.insert(ix.name).second) << "duplicate index " << ix.name;
      // An index without columns would pass the loop below without a single check.
      ASSERT_FALSE(ix.columns.empty()) << ix.name;
      for (const auto& c : ix.columns) EXPECT_EQ(names.count(c), 1u) << ix.name << " " << c;
    }
  }
  // The e-mail indexes are made by separate statements at start-up.
  EXPECT_EQ(index_names.count("idx_users_email"), 0u);
  EXPECT_EQ(index_names.count("idx_users_email_active"), 0u);
}

// Column order is part of the comparison: an index on (`user_id`, `id`) does not match one on
// (`id`, `user_id`). Index names do not always contain the table name, so each case gives both.
TEST(SchemaTablesTest, NamedAndUniqueIndexes) {
  struct Case {
    std::string table, index;
    std::vector<std::string> columns;
    bool unique;
  };
  const Case cases[] = {
      {"users", "idx_users_username", {"username"}, true},
      {"users", "idx_users_role", {"role"}, false},
      {"audit_submissions", "idx_type_user_status", {"audit_type", "user_id", "status"}, false},
      {"notifications", "idx_user_read", {"user_id", "is_read"}, false},
      {"posts", "idx_posts_user_id", {"user_id", "id"}, false},
      {"posts", "idx_posts_user_status", {"user_id", "status"}, false},
      {"post_read_logs", "idx_user_post_read", {"user_id", "post_id"}, true},
      {"post_guest_read_logs", "idx_visitor_post_read", {"visitor_id", "post_id"}, true},
      {"user_check_ins", "idx_user_checkin_date", {"user_id", "date"}, true},
      {"user_tasks", "idx_user_task", {"user_id", "task_type"}, true},
      {"daily_exp_summaries", "idx_user_date", {"user_id", "date"}, true},
      {"comment_mentions", "idx_comment_uid", {"comment_id", "uid"}, true},
      {"daily_like_summaries", "idx_author_date", {"author_uid", "date"}, true},
      {"categories", "idx_categories_slug", {"slug"}, true},
      {"tags", "idx_tags_slug", {"slug"}, true},
      {"fund_logs", "idx_fund_logs_type", {"type"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const TableDef* t = Find(c.table);
    // Ends the test before the null pointer is dereferenced; the trace above it names the index
    // whose table was not found.
    ASSERT_NE(t, nullptr);
    const IndexDef* ix = FindIndex(*t, c.index);
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->columns, c.columns);
    EXPECT_EQ(ix->unique, c.unique);
  }
}

TEST(SchemaTablesTest, SpotChecksOfColumnDefinitions) {
  const TableDef* users = Find("users");
  ASSERT_NE(users, nullptr);
  // An exact count, so adding or dropping a column of `users` must be matched here.
  EXPECT_EQ(users->columns.size(), 23u);
  const ColumnDef* prefs = FindColumn(*users, "notify_prefs");
  ASSERT_NE(prefs, nullptr);
  // `default_sql` holds SQL text, quotes included, and is compared character by character.
  // Reordering the JSON keys or adding a space fails even though the JSON would mean the same.
  EXPECT_EQ(prefs->default_sql,
            R"('{"comment":true,"comment_reply":true,"like_aggregated":true,"follow":true}')");
  const ColumnDef* role = FindColumn(*users, "role");
  ASSERT_NE(role, nullptr);
  EXPECT_EQ(role->type, "character varying(20)");
  EXPECT_TRUE(role->not_null);
  EXPECT_EQ(role->default_sql, "'user'");

  const TableDef* posts = Find("posts");
  ASSERT_NE(posts, nullptr);
  EXPECT_EQ(posts->columns.size(), 36u);  // with the search terms
  EXPECT_EQ(FindColumn(*posts, "search_vector")->type, "tsvector");
  EXPECT_EQ(Find("site_settings")->primary_key, std::vector<std::string>{"key"});
  // The order of a composite key counts too: `user_id` comes first.
  EXPECT_EQ(Find("post_likes")->primary_key, (std::vector<std::string>{"user_id", "post_id"}));
  // Two columns called `date` have different types: a real date here, text of at most 10
  // characters in the next check.
  EXPECT_EQ(FindColumn(*Find("user_check_ins"), "date")->type, "date");
  EXPECT_EQ(FindColumn(*Find("daily_like_summaries"), "date")->type, "character varying(10)");
}

}  // namespace
}  // namespace lv::db
