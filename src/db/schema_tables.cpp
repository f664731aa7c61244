// The 26 tables as data, one block per table, in migration order. Each block
// reads like the table it describes: columns in field order, then indexes.
// The two e-mail indexes of users are not here: start-up makes them with
// separate statements (one of them is partial, which this form cannot say).

#include <string>
#include <utility>
#include <vector>

#include "db/schema.h"

namespace lv::db {
namespace {

// Builds the whole schema as plain values in memory and hands it out as one shared, read-only
// list; no SQL runs here. Small helpers make single columns and indexes, Table and SoftTable
// assemble them into a TableDef, and BuildTables lists the results. Blank index names are filled
// in during assembly, because only there is the table's name known. Tables() builds the list once
// and keeps it. Migrate takes such a list and turns it into DDL: names are quoted on the way, but
// types, defaults and index definitions are pasted in as they stand, so they must be valid
// PostgreSQL text.
constexpr char kBigint[] = "bigint";
// A type text has to work in three places: after the column name in CREATE TABLE, after TYPE in
// ALTER COLUMN, and after "::" in the USING cast of that same statement.
constexpr char kText[] = "text";
constexpr char kBool[] = "boolean";
// Used where a row stands for a calendar day, as in user_check_ins and daily_exp_summaries.
// daily_like_summaries keeps its `date` as Varchar(10) instead, so comparing the two kinds needs a
// cast.
constexpr char kDate[] = "date";
// An instant, not a wall-clock reading, so it fits MicrosOf, which selects a time as microseconds
// since the epoch.
constexpr char kTime[] = "timestamp with time zone";

// Varchar(16) gives "character varying(16)"; n counts characters, not bytes. Raising n later is
// harmless to stored values. Lowering it is not: AlterColumns converts with an explicit cast, and
// PostgreSQL cuts a longer value to n characters in such a cast without raising an error, so going
// from 255 to 50 shortens what is stored.
std::string Varchar(int n) { return "character varying(" + std::to_string(n) + ")"; }

// A column under construction: Col("email", Varchar(255)).NotNull().
struct Col {
  // What the chain has gathered so far; the conversion below hands out a copy of it.
  ColumnDef def;
  // Fills only the first two fields of ColumnDef. The rest keep their initial values, so a bare
  // Col is nullable, has no default and is not serial.
  Col(std::string name, std::string type) : def{std::move(name), std::move(type)} {}
  // Returns a changed copy and leaves this object as it was, so the result must be used: calling
  // it as a statement of its own has no effect. The order of NotNull() and Default() in a chain
  // doesn't matter, since each sets its own field. When a NOT NULL column without a default is
  // added to a table that already has rows, PostgreSQL refuses it and the whole migration rolls
  // back.
  Col NotNull() const {
    Col c = *this;
    c.def.not_null = true;
    return c;
  }
  // `sql` is an expression, so a string value carries its own single quotes: Col("role",
  // Varchar(20)).NotNull().Default("'user'") becomes "role" character varying(20) NOT NULL DEFAULT
  // 'user', while a number is passed as "0". Without the inner quotes PostgreSQL would read user
  // as a keyword, not as text. Changing a default on a live table affects later inserts only; rows
  // already there keep their values.
  Col Default(std::string sql) const {
    Col c = *this;
    c.def.default_sql = std::move(sql);
    return c;
  }
  // Must stay implicit: it lets a braced list of ColumnDef hold Id() next to Col chains, with no
  // conversion written at each entry.
  operator ColumnDef() const { return def; }  // NOLINT: reads as data
};

// The auto-incrementing `id` primary-key column.
ColumnDef Id() { return ColumnDef{"id", kBigint, true, "", true}; }

// An index; an empty name becomes idx_<table>_<column> when the table is built.
IndexDef Ix(std::string column) { return IndexDef{"", {std::move(column)}, false}; }
// The name stays blank until Table() fills it in, so UniqueIx("username") within users ends up as
// idx_users_username. The index has no WHERE part, so in a SoftTable a row with deleted_at set
// still occupies its value.
IndexDef UniqueIx(std::string column) { return IndexDef{"", {std::move(column)}, true}; }
// Column order is part of the definition. {"user_id", "created_at"} finds one user's rows already
// sorted by time, which the reverse order would not, and SameIndex compares the lists in order, so
// swapping two columns makes the next migration drop and rebuild the index. PostgreSQL keeps index
// names unique per schema, not per table: if another table already has the name, CREATE INDEX IF
// NOT EXISTS quietly creates nothing.
IndexDef Ix(std::string name, std::vector<std::string> columns) {
  return IndexDef{std::move(name), std::move(columns), false};
}
// The combination is unique, not each column: {"user_id", "date"} allows many rows per user and
// per day, but one for each pair. If a live table already holds duplicates, creating the index
// fails and the migration's transaction rolls back.
IndexDef UniqueIx(std::string name, std::vector<std::string> columns) {
  return IndexDef{std::move(name), std::move(columns), true};
}
// `ix`, which databases made before may hold under the name `former`.
IndexDef Formerly(IndexDef ix, std::string former) {
  // For posts, suppose a database has idx_posts_user_id on (user_id) alone and
  // idx_posts_author_ids on (user_id, id). MigrateIndexes drops the first because its columns
  // differ, then renames the second to idx_posts_user_id, which saves building it again. Had the
  // first matched already, the second would be dropped. A former name must therefore not be one
  // that another index still uses.
  ix.former_names.push_back(std::move(former));
  return ix;
}

// The public listing in its display order (global pins, other pins by pin
// time, newest first), over listed posts only: a page of the list, at any
// depth, and its count are read from this index alone.
IndexDef PublicOrderIx() {
  // columns: those the definition reads (checked against the table).
  IndexDef ix{"idx_posts_public_order",
              {"pin_type", "pinned_at", "created_at", "id", "scheduled_at", "deleted_at", "status",
               "visibility"},
              false,
              ""};
  // The CASE yields 0 for a global pin and 1 for everything else, NULL included, so global pins
  // sort first. DESC alone would put NULLs first in PostgreSQL, and NULLS LAST keeps posts without
  // a pin time behind the pinned ones. `id` settles equal creation times, which gives pages a
  // fixed order. pin_type is included besides the CASE because the planner wants the column itself
  // before it answers from the index alone. A query has to repeat this expression, this order and
  // these conditions to benefit.
  ix.definition =
      "((CASE WHEN pin_type = 'global' THEN 0 ELSE 1 END), pinned_at DESC NULLS LAST, "
      "created_at DESC, id DESC) INCLUDE (pin_type, scheduled_at) "
      "WHERE deleted_at IS NULL AND status = 'approved' AND visibility = 'public'";
  return ix;
}

// Full-text search over the live title and body.
IndexDef SearchIx() {
  // The column list is informative here: with a definition set, MigrateIndexes builds the
  // statement from that text and ignores `columns`.
  IndexDef ix{"idx_posts_search", {"search_vector"}, false, ""};
  // Follows ON "posts" in the statement, which is where PostgreSQL expects the access method.
  // SameIndex accepts any live index of this name once a definition is set, so editing this text
  // changes nothing on a database that already has idx_posts_search; a new name is needed.
  ix.definition = "USING gin (search_vector)";
  return ix;
}

// A table without soft delete.
TableDef Table(std::string name, std::vector<std::string> primary_key,
               std::vector<ColumnDef> columns, std::vector<IndexDef> indexes = {}) {
  // By reference, so the names land in the vector that is moved into the result. This has to run
  // before `name` is moved from below.
  for (auto& ix : indexes) {
    // Ix("status") in posts becomes idx_posts_status. A nameless index needs at least one column,
    // since front() on an empty vector is undefined. Keep names within PostgreSQL's 63 bytes: a
    // longer one is cut when stored, and the lookup by full name in MigrateIndexes would miss it.
    if (ix.name.empty()) ix.name = "idx_" + name + "_" + ix.columns.front();
  }
  // The fields follow TableDef's order, where columns come before the primary key, unlike the
  // parameters above. The key is applied only when the table is created; AlterColumns doesn't
  // change it later. Its columns must also be declared NotNull(): PostgreSQL makes key columns NOT
  // NULL by itself, and a nullable declaration would make the next run attempt DROP NOT NULL on
  // them, which it refuses.
  return TableDef{std::move(name), std::move(columns), std::move(primary_key), std::move(indexes),
                  false};
}

// A table that embeds the common columns (id, created_at, updated_at,
// deleted_at) and is soft-deleted.
TableDef SoftTable(std::string name, std::vector<ColumnDef> columns,
                   std::vector<IndexDef> indexes = {}) {
  // The three times are nullable and have no database default, so whoever inserts or updates a row
  // must supply them. A NULL deleted_at marks a live row, as the condition in PublicOrderIx shows.
  std::vector<ColumnDef> all = {Id(), Col("created_at", kTime), Col("updated_at", kTime),
                                Col("deleted_at", kTime)};
  // The table's own columns follow the common ones, so `columns` must not name any of those again:
  // CREATE TABLE rejects a repeated column. This order holds for new tables; a column added to a
  // live one goes to its end.
  all.insert(all.end(), columns.begin(), columns.end());
  // Added before Table() runs so that it gets its generated name there, such as
  // idx_users_deleted_at.
  indexes.insert(indexes.begin(), Ix("deleted_at"));
  TableDef t = Table(std::move(name), {"id"}, std::move(all), std::move(indexes));
  // Table() always leaves this false, so it is set afterwards.
  t.soft_delete = true;
  return t;
}

// One column per line, so each block can be read against its table.
// clang-format off
std::vector<TableDef> BuildTables() {
  // Removing a table or column here leaves it in live databases, because the migration walks only
  // what is declared. Renaming a column adds a new one beside the old and moves no data. No
  // foreign keys are declared, so no table depends on an earlier one being created first.
  return {
      SoftTable("users",
                {Col("email", Varchar(255)).NotNull(),
                 Col("password_hash", Varchar(255)).NotNull(),
                 Col("username", Varchar(16)).NotNull(),
                 Col("avatar", Varchar(500)).Default("''"),
                 Col("bio", kText),
                 Col("role", Varchar(20)).NotNull().Default("'user'"),
                 Col("status", Varchar(20)).NotNull().Default("'active'"),
                 Col("exp", kBigint).Default("0"),
                 Col("energy", kBigint).Default("0"),
                 Col("followers_count", kBigint).Default("0"),
                 Col("following_count", kBigint).Default("0"),
                 Col("follow_list_public", kBool).Default("true"),
                 Col("follower_list_public", kBool).Default("true"),
                 Col("notify_prefs", kText)
                     .Default("'{\"comment\":true,\"comment_reply\":true,"
                              "\"like_aggregated\":true,\"follow\":true}'"),
                 Col("reg_ip", Varchar(45)).Default("''"),
                 Col("last_login_ip", Varchar(45)).Default("''"),
                 Col("last_login_at", kTime),
                 Col("delete_reason", kText).Default("''"),
                 Col("credentials_changed_at", kTime)},
                {UniqueIx("username"), Ix("role"), Ix("status")}),

      SoftTable("audit_submissions",
                {Col("user_id", kBigint).NotNull(),
                 Col("audit_type", Varchar(20)).NotNull(),
                 Col("new_value", kText).NotNull(),
                 Col("status", Varchar(20)).NotNull().Default("'pending'"),
                 Col("reviewed_by", kBigint),
                 Col("reviewer_name", Varchar(50)),
                 Col("reject_reason", kText),
                 Col("charged_energy", kBigint)},
                {Ix("idx_type_user_status", {"audit_type", "user_id", "status"})}),

      Table("site_settings", {"key"},
            {Col("key", Varchar(100)).NotNull(),
             Col("value", kText).NotNull()}),

      SoftTable("notifications",
                {Col("user_id", kBigint).NotNull(),
                 Col("notify_type", Varchar(30)).NotNull(),
                 Col("title", Varchar(200)).NotNull(),
                 Col("content", kText),
                 Col("is_read", kBool).NotNull().Default("false"),
                 Col("related_id", kBigint),
                 Col("comment_id", kBigint)},
                {Ix("idx_user_read", {"user_id", "is_read"}), Ix("notify_type"),
                 // the message centre's pages, newest first
                 Ix("idx_notifications_user_created", {"user_id", "created_at"})}),

      SoftTable("posts",
                {Col("title", Varchar(200)).NotNull(),
                 Col("body", kText),
                 Col("excerpt", Varchar(500)),
                 Col("user_id", kBigint).NotNull(),
                 Col("status", Varchar(20)).NotNull().Default("'draft'"),
                 Col("is_locked", kBool).Default("false"),
                 Col("lock_reason", Varchar(500)).Default("''"),
                 Col("pending_title", Varchar(200)).Default("''"),
                 Col("pending_body", kText),
                 Col("reject_reason", Varchar(500)).Default("''"),
                 Col("category_id", kBigint),
                 Col("visibility", Varchar(10)).Default("'public'"),
                 Col("post_type", Varchar(10)).Default("'original'"),
                 Col("reprint_source", Varchar(500)).Default("''"),
                 Col("declaration", Varchar(30)).Default("''"),
                 Col("reprint_prohibited", kBool).Default("false"),
                 Col("pin_type", Varchar(10)).Default("''"),
                 Col("pinned_at", kTime),
                 Col("scheduled_at", kTime),
                 Col("allow_comment", kBool).Default("true"),
                 Col("comments_count", kBigint).Default("0"),
                 Col("total_energy_received", kBigint).Default("0"),
                 Col("likes_count", kBigint).Default("0"),
                 Col("dislikes_count", kBigint).Default("0"),
                 Col("favorites_count", kBigint).Default("0"),
                 Col("views_count", kBigint).Default("0"),
                 Col("version", kBigint).NotNull().Default("0"),
                 Col("pending_category_id", kBigint),
                 Col("pending_reprint_source", Varchar(500)).Default("''"),
                 Col("pending_declaration", Varchar(30)).Default("''"),
                 Col("pending_tags", kText).Default("''"),
                 // the live title and body as search terms (written by the post store)
                 Col("search_vector", "tsvector")},
                // An author's post ids from the index alone: the studio's
                // daily series join each log table to them. It serves
                // lookups by author as well, under the name those always had.
                {Formerly(Ix("idx_posts_user_id", {"user_id", "id"}), "idx_posts_author_ids"),
                 Ix("idx_posts_user_status", {"user_id", "status"}), Ix("status"),
                 Ix("category_id"), Ix("scheduled_at"), PublicOrderIx(), SearchIx()}),

      Table("post_read_logs", {"id"},
            {Id(),
             Col("user_id", kBigint).NotNull(),
             Col("post_id", kBigint).NotNull(),
             Col("read_at", kTime)},
            {UniqueIx("idx_user_post_read", {"user_id", "post_id"}),
             // reads per day of an author's posts
             Ix("idx_post_read_logs_post_read", {"post_id", "read_at"})}),

      Table("post_guest_read_logs", {"id"},
            {Id(),
             Col("visitor_id", Varchar(64)).NotNull(),
             Col("post_id", kBigint).NotNull(),
             Col("read_at", kTime)},
            {UniqueIx("idx_visitor_post_read", {"visitor_id", "post_id"}),
             Ix("idx_guest_read_logs_post_read", {"post_id", "read_at"})}),

      SoftTable("user_check_ins",
                {Col("user_id", kBigint).NotNull(),
                 Col("date", kDate).NotNull()},
                {UniqueIx("idx_user_checkin_date", {"user_id", "date"})}),

      SoftTable("user_tasks",
                {Col("user_id", kBigint).NotNull(),
                 Col("task_type", Varchar(20)).NotNull()},
                {UniqueIx("idx_user_task", {"user_id", "task_type"})}),

      Table("energy_logs", {"id"},
            {Id(),
             Col("user_id", kBigint).NotNull(),
             Col("amount", kBigint).NotNull(),
             Col("type", Varchar(30)).NotNull(),
             Col("related_type", Varchar(30)).Default("''"),
             Col("related_id", kBigint).Default("0"),
             Col("description", Varchar(500)).Default("''"),
             Col("operator_uid", kBigint),
             Col("created_at", kTime)},
            {Ix("user_id"), Ix("type"),
             // a member's ledger and the whole ledger, newest first
             Ix("idx_energy_logs_user_created", {"user_id", "created_at"}),
             Ix("created_at")}),

      Table("post_energize_logs", {"id"},
            {Id(),
             Col("user_id", kBigint).NotNull(),
             Col("post_id", kBigint).NotNull(),
             Col("amount", kBigint).NotNull(),
             Col("created_at", kTime)},
            {Ix("user_id"), Ix("post_id"),
             // what one member gave one post, summed under the per-post cap
             Ix("idx_energize_user_post", {"user_id", "post_id"}),
             // energy received per day of an author's posts, from the index alone
             IndexDef{"idx_energize_post_day",
                      {"post_id", "created_at", "amount"},
                      false,
                      "(post_id, created_at) INCLUDE (amount)"}}),

      Table("daily_exp_summaries", {"id"},
            {Id(),
             Col("user_id", kBigint).NotNull(),
             Col("date", kDate).NotNull(),
             Col("exp_earned", kBigint).Default("0"),
             Col("created_at", kTime),
             Col("updated_at", kTime)},
            {UniqueIx("idx_user_date", {"user_id", "date"})}),

      SoftTable("comments",
                {Col("post_id", kBigint).NotNull(),
                 Col("root_id", kBigint).NotNull(),
                 Col("parent_id", kBigint),
                 Col("reply_to_uid", kBigint).Default("0"),
                 Col("body", kText).NotNull(),
                 Col("is_deleted", kBool).Default("false"),
                 Col("likes_count", kBigint).Default("0"),
                 Col("dislikes_count", kBigint).Default("0"),
                 Col("user_id", kBigint).NotNull()},
                {Ix("post_id"), Ix("root_id"), Ix("parent_id"), Ix("is_deleted"), Ix("user_id"),
                 // a post's roots and a thread's replies, in their list orders
                 Ix("idx_comments_post_roots", {"post_id", "parent_id", "is_deleted", "created_at"}),
                 Ix("idx_comments_thread", {"root_id", "is_deleted", "created_at"}),
                 Ix("idx_comments_post_created", {"post_id", "created_at"})}),

      Table("comment_mentions", {"id"},
            {Id(),
             Col("comment_id", kBigint).NotNull(),
             Col("uid", kBigint).NotNull(),
             Col("original_username", Varchar(64)).NotNull().Default("''")},
            {UniqueIx("idx_comment_uid", {"comment_id", "uid"})}),

      Table("community_funds", {"id"},
            {Id(),
             Col("balance", kBigint).NotNull().Default("0")}),

      Table("fund_logs", {"id"},
            {Id(),
             Col("amount", kBigint).NotNull(),
             Col("type", Varchar(50)).NotNull(),
             Col("related_type", Varchar(50)).Default("''"),
             Col("related_id", kBigint).Default("0"),
             Col("operator_uid", kBigint),
             Col("description", kText).NotNull(),
             Col("created_at", kTime)},
            {Ix("type"), Ix("created_at")}),

      Table("post_likes", {"user_id", "post_id"},
            {Col("user_id", kBigint).NotNull(),
             Col("post_id", kBigint).NotNull(),
             Col("created_at", kTime)},
            {Ix("idx_post_likes_post_created", {"post_id", "created_at"})}),

      Table("post_dislikes", {"user_id", "post_id"},
            {Col("user_id", kBigint).NotNull(),
             Col("post_id", kBigint).NotNull(),
             Col("created_at", kTime)}),

      Table("user_follows", {"follower_id", "followee_id"},
            {Col("follower_id", kBigint).NotNull(),
             Col("followee_id", kBigint).NotNull(),
             Col("created_at", kTime)},
            // both lists, newest follow first
            {Ix("idx_follows_followee_created", {"followee_id", "created_at"}),
             Ix("idx_follows_follower_created", {"follower_id", "created_at"})}),

      Table("daily_like_summaries", {"id"},
            {Id(),
             Col("author_uid", kBigint).NotNull(),
             Col("date", Varchar(10)).NotNull(),
             Col("liker_uids", kText),
             Col("notified", kBool).Default("false"),
             Col("created_at", kTime),
             Col("updated_at", kTime)},
            {UniqueIx("idx_author_date", {"author_uid", "date"})}),

      SoftTable("folders",
                {Col("user_id", kBigint).NotNull(),
                 Col("name", Varchar(50)).NotNull(),
                 Col("description", Varchar(200)).Default("''"),
                 Col("is_public", kBool).Default("false"),
                 Col("is_default", kBool).Default("false")},
                {Ix("user_id")}),

      SoftTable("folder_items",
                {Col("folder_id", kBigint).NotNull(),
                 Col("post_id", kBigint).NotNull(),
                 Col("user_id", kBigint).NotNull()},
                {Ix("folder_id"), Ix("post_id"), Ix("user_id"),
                 // a folder's page, newest first; a member's item of a post
                 Ix("idx_folder_items_folder_created", {"folder_id", "created_at"}),
                 Ix("idx_folder_items_user_post", {"user_id", "post_id"}),
                 // favourites per day of an author's posts
                 Ix("idx_folder_items_post_created", {"post_id", "created_at"})}),

      SoftTable("announcements",
                {Col("title", Varchar(200)).NotNull(),
                 Col("content", kText).NotNull(),
                 Col("type", Varchar(20)).Default("'info'"),
                 Col("is_active", kBool).Default("true"),
                 Col("start_at", kTime),
                 Col("end_at", kTime),
                 Col("sort", kBigint).Default("0")}),

      SoftTable("categories",
                {Col("name", Varchar(50)).NotNull(),
                 Col("slug", Varchar(50)).NotNull(),
                 Col("description", Varchar(200)).Default("''"),
                 Col("parent_id", kBigint),
                 Col("sort", kBigint).Default("0")},
                {UniqueIx("slug"), Ix("parent_id")}),

      Table("tags", {"id"},
            {Id(),
             Col("name", Varchar(50)).NotNull(),
             Col("slug", Varchar(50)).NotNull(),
             Col("created_at", kTime)},
            {UniqueIx("slug")}),

      Table("post_tags", {"post_id", "tag_id"},
            {Col("post_id", kBigint).NotNull(),
             Col("tag_id", kBigint).NotNull()}),
  };
}
// clang-format on

}  // namespace

// The reference stays valid until the program's statics are destroyed, so callers may keep it or
// pointers into the list.
const std::vector<TableDef>& Tables() {
  // Built on the first call, which C++ makes thread-safe for a local static: callers arriving
  // meanwhile wait for it to finish. It also lets static initialisers in other files call Tables()
  // without depending on initialisation order.
  static const std::vector<TableDef> tables = BuildTables();
  return tables;
}

}  // namespace lv::db
