// Migration against a real PostgreSQL: a fresh database gets every table,
// a second run changes nothing, older tables are brought up additively.
#include "db/migrate.h"

#include <gtest/gtest.h>

#include <pqxx/result>
#include <set>

#include "db/schema.h"
#include "db/seed.h"
#include "support/test_db.h"

namespace lv::db {
namespace {

// Each test runs the migration on its own database and reads the outcome back from PostgreSQL's
// catalogs or from rows it inserts. MigrateAll may be called repeatedly, and SchemaSnapshot turns
// columns and indexes into text, so that "nothing changed" becomes a string comparison.
class MigrateTest : public ::testing::Test {
 protected:
  void MigrateAll() {
    // The tables come first, since the fund seed and the email indexes need them. A failed step
    // leaves this helper but not the calling test.
    ASSERT_TRUE(Migrate(db_.pool(), Tables()).has_value());
    ASSERT_TRUE(SeedCommunityFund(db_.pool()).has_value());
    std::string failed;
    ASSERT_TRUE(EnsureEmailIndexes(db_.pool(), &failed).has_value()) << failed;
  }

  // Columns (type, nullability, default) and index definitions: the parts of
  // the schema a migration may change.
  std::string SchemaSnapshot() {
    std::string out;
    // Both queries are sorted, so equal schemas give equal text. COALESCE turns a missing length
    // or default into 0 or empty text. Table rows are not part of the snapshot, so tests check
    // data separately.
    auto cols = db_.pool().Exec(
        "SELECT table_name, column_name, data_type, COALESCE(character_maximum_length, 0), "
        "       is_nullable, COALESCE(column_default, '') "
        "FROM information_schema.columns WHERE table_schema = 'public' "
        "ORDER BY table_name, ordinal_position");
    for (const auto& r : *cols) {
      for (const auto& f : r) out += std::string(f.c_str()) + "|";
      out += "\n";
    }
    auto idx = db_.pool().Exec(
        "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' "
        "ORDER BY indexname");
    for (const auto& r : *idx) out += std::string(r[0].c_str()) + " " + r[1].c_str() + "\n";
    return out;
  }

  std::string Scalar(const std::string& sql) {
    // Returns the first column as text, so counts are compared with strings such as "1". A failed
    // query is recorded and gives an empty string.
    auto row = db_.pool().ExecOne(sql);
    EXPECT_TRUE(row.has_value()) << sql;
    return row ? (*row)[0].c_str() : "";
  }

  testing::TestDatabase db_;
};

TEST_F(MigrateTest, CreatesEveryTableWithItsColumnsAndIndexes) {
  MigrateAll();
  for (const auto& table : Tables()) {
    auto cols = db_.pool().Exec(
        "SELECT column_name FROM information_schema.columns "
        "WHERE table_schema = 'public' AND table_name = $1",
        Args(table.name));
    ASSERT_TRUE(cols.has_value());
    std::set<std::string> have;
    for (const auto& r : *cols) have.insert(r[0].c_str());
    // The check runs one way: each declared column must exist, while extra columns would not fail
    // it.
    for (const auto& c : table.columns)
      EXPECT_TRUE(have.contains(c.name)) << table.name << "." << c.name;
    for (const auto& ix : table.indexes) {
      EXPECT_EQ(Scalar("SELECT count(*) FROM pg_indexes WHERE indexname = '" + ix.name + "'"), "1")
          << ix.name;
    }
  }
  // The number is written out rather than taken from Tables(), so adding or removing a table means
  // changing it here too.
  EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
            "26");
}

TEST_F(MigrateTest, NewUserRowGetsTheColumnDefaults) {
  MigrateAll();
  // Only three columns are given, so the values in RETURNING come from the column defaults.
  auto row = db_.pool().ExecOne(
      "INSERT INTO users (email, password_hash, username) VALUES ('a@b.c', 'h', 'alice') "
      "RETURNING role, status, exp, energy, follow_list_public, follower_list_public, "
      "notify_prefs");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(std::string((*row)[0].c_str()), "user");
  EXPECT_EQ(std::string((*row)[1].c_str()), "active");
  EXPECT_EQ((*row)[2].as<long>(), 0);
  EXPECT_EQ((*row)[3].as<long>(), 0);
  EXPECT_TRUE((*row)[4].as<bool>());
  EXPECT_TRUE((*row)[5].as<bool>());
  // Compared as text, so key order and spacing count as well.
  EXPECT_EQ(std::string((*row)[6].c_str()),
            R"({"comment":true,"comment_reply":true,"like_aggregated":true,"follow":true})");
}

TEST_F(MigrateTest, SecondRunChangesNothing) {
  MigrateAll();
  std::string before = SchemaSnapshot();
  MigrateAll();
  EXPECT_EQ(SchemaSnapshot(), before);
  // The snapshot covers the schema alone, so a second fund row from the repeated seed has to be
  // looked for here.
  EXPECT_EQ(Scalar("SELECT count(*) FROM community_funds"), "1");
}

TEST_F(MigrateTest, FundSeedKeepsAnExistingBalance) {
  MigrateAll();
  // A balance set by hand shows whether the next seed overwrites the row.
  ASSERT_TRUE(db_.pool().Exec("UPDATE community_funds SET balance = 420 WHERE id = 1"));
  MigrateAll();
  // One string checks both risks: a second row would change the part before the colon, a reset
  // balance the part after it.
  EXPECT_EQ(Scalar("SELECT count(*) || ':' || max(balance) FROM community_funds"), "1:420");
}

TEST_F(MigrateTest, EmailIsUniqueOnlyAmongLiveUsersAndUsernameAlways) {
  MigrateAll();
  // The CASE has no ELSE, so deleted_at is NULL, meaning a live user, unless the flag is true.
  auto insert = [&](const std::string& email, const std::string& name, bool deleted) {
    return db_.pool().Exec(
        "INSERT INTO users (email, password_hash, username, deleted_at) VALUES ($1, 'h', $2, "
        "CASE WHEN $3::boolean THEN now() END)",
        Args(email, name, deleted));
  };
  // Two deleted users and one live user may share an address; the second live one is refused.
  ASSERT_TRUE(insert("x@y.z", "one", true));
  ASSERT_TRUE(insert("x@y.z", "two", true));
  ASSERT_TRUE(insert("x@y.z", "three", false));
  auto dup_email = insert("x@y.z", "four", false);
  ASSERT_FALSE(dup_email);
  EXPECT_TRUE(dup_email.error().Is(ErrUniqueViolation));
  // The email is new, so only the username can collide, and it does so although its owner is
  // deleted.
  auto dup_name = insert("other@y.z", "one", false);  // "one" is soft-deleted
  ASSERT_FALSE(dup_name);
  EXPECT_TRUE(dup_name.error().Is(ErrUniqueViolation));
}

TEST_F(MigrateTest, UniqueIndexesCountSoftDeletedRows) {
  MigrateAll();
  // Unlike the email, a deleted check-in still holds its user and date, so the same day cannot be
  // inserted again.
  ASSERT_TRUE(db_.pool().Exec(
      "INSERT INTO user_check_ins (user_id, date, deleted_at) VALUES (1, '2026-01-01', now())"));
  auto again =
      db_.pool().Exec("INSERT INTO user_check_ins (user_id, date) VALUES (1, '2026-01-01')");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(ErrUniqueViolation));
  ASSERT_TRUE(db_.pool().Exec("INSERT INTO post_likes (user_id, post_id) VALUES (1, 2)"));
  EXPECT_FALSE(db_.pool().Exec("INSERT INTO post_likes (user_id, post_id) VALUES (1, 2)"));
}

TEST_F(MigrateTest, OlderTableGetsMissingColumnsAndChangedDefinitionsWithDataKept) {
  // An older `posts`: no views_count, a shorter title, no default on status,
  // and a nullable user_id.
  db_.ExecRaw(
      "CREATE TABLE posts (id bigserial PRIMARY KEY, created_at timestamptz, "
      "updated_at timestamptz, deleted_at timestamptz, title varchar(100) NOT NULL, "
      "body text, user_id bigint, status varchar(20) NOT NULL)");
  // The row goes in before the migration, so each change has to work on a table that already holds
  // data.
  db_.ExecRaw(
      "INSERT INTO posts (title, body, user_id, status) VALUES ('旧文章', 'b', 7, 'approved')");
  MigrateAll();

  // Added counters are filled with 0 for the old row. In SQL, joining text with NULL gives NULL,
  // so an unfilled counter would spoil the whole string.
  EXPECT_EQ(Scalar("SELECT title || '|' || status || '|' || views_count || '|' || likes_count "
                   "FROM posts"),
            "旧文章|approved|0|0");
  EXPECT_EQ(Scalar("SELECT character_maximum_length FROM information_schema.columns "
                   "WHERE table_name = 'posts' AND column_name = 'title'"),
            "200");
  // The column can become NOT NULL because the one existing row has a user_id.
  EXPECT_EQ(Scalar("SELECT is_nullable FROM information_schema.columns "
                   "WHERE table_name = 'posts' AND column_name = 'user_id'"),
            "NO");
  // A new default applies to later inserts only, which is why the old row above still says
  // "approved".
  EXPECT_EQ(Scalar("SELECT column_default FROM information_schema.columns "
                   "WHERE table_name = 'posts' AND column_name = 'status'"),
            "'draft'::character varying");
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'idx_posts_user_status'"),
            "1");
}

// Databases made by earlier versions hold some indexes under another name
// or with another definition: the posts' author index was a one-column
// idx_posts_user_id, then a composite idx_posts_author_ids beside it. Each
// ends with the declared index alone, and a further run changes nothing.
TEST_F(MigrateTest, IndexesOfOlderDatabasesEndAsDeclared) {
  // Written the way pg_indexes prints a definition, with the schema name and the access method,
  // because the comparison is by exact text.
  const std::string author_ix =
      "CREATE INDEX idx_posts_user_id ON public.posts USING btree (user_id, id)";
  const std::string slug_ix = "CREATE UNIQUE INDEX idx_tags_slug ON public.tags USING btree (slug)";
  struct Case {
    std::string name;
    std::vector<std::string> before;  // run after the declared ones are dropped
    std::string index, want;
  } cases[] = {
      {"one-column author index",
       {"CREATE INDEX idx_posts_user_id ON posts (user_id)"},
       "idx_posts_user_id",
       author_ix},
      {"both author indexes",
       {"CREATE INDEX idx_posts_user_id ON posts (user_id)",
        "CREATE INDEX idx_posts_author_ids ON posts (user_id, id)"},
       "idx_posts_user_id",
       author_ix},
      {"composite under its former name",
       {"CREATE INDEX idx_posts_author_ids ON posts (user_id, id)"},
       "idx_posts_user_id",
       author_ix},
      {"former name over other columns",
       {"CREATE INDEX idx_posts_author_ids ON posts (user_id, status)"},
       "idx_posts_user_id",
       author_ix},
      {"no author index", {}, "idx_posts_user_id", author_ix},
      {"unique index that is not",
       {"CREATE INDEX idx_tags_slug ON tags (slug)"},
       "idx_tags_slug",
       slug_ix},
  };
  MigrateAll();
  // The reference for all cases: whatever older indexes a case sets up, the migration has to lead
  // back to this text.
  const std::string declared = SchemaSnapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the declared index frees its name for the older one. This works in each pass
    // because the previous case ended with the declared index in place.
    db_.ExecRaw("DROP INDEX " + c.index);
    for (const auto& sql : c.before) db_.ExecRaw(sql);
    MigrateAll();
    // The definition is compared, not just the name: a one-column idx_posts_user_id already has
    // the right name and must still be replaced.
    EXPECT_EQ(Scalar("SELECT indexdef FROM pg_indexes WHERE indexname = '" + c.index + "'"),
              c.want);
    // The former name must be gone even where its columns were already the wanted ones, or two
    // equal indexes would remain.
    EXPECT_EQ(Scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'idx_posts_author_ids'"),
              "0");
    EXPECT_EQ(SchemaSnapshot(), declared);
    // Another run must settle on the same schema rather than undo or repeat the replacement.
    MigrateAll();
    EXPECT_EQ(SchemaSnapshot(), declared);
  }
}

TEST_F(MigrateTest, NeverDropsExtraColumnsOrTables) {
  MigrateAll();
  // Neither the column nor the table is declared in the schema, so they stand for data that the
  // migration does not know and has to leave alone.
  db_.ExecRaw("ALTER TABLE tags ADD COLUMN legacy text");
  db_.ExecRaw("CREATE TABLE legacy_things (id int)");
  MigrateAll();
  EXPECT_EQ(Scalar("SELECT count(*) FROM information_schema.columns "
                   "WHERE table_name = 'tags' AND column_name = 'legacy'"),
            "1");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'legacy_things'"),
      "1");
}

}  // namespace
}  // namespace lv::db
