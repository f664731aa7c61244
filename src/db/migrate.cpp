#include "db/migrate.h"

#include <map>
#include <pqxx/result>
#include <pqxx/row>

#include "base/log.h"

namespace lv::db {
namespace {

// Serialises concurrent migrations of one database across processes.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(72917364)";

// Doubles embedded quotes, so a"b becomes "a""b" and the identifier cannot end early. Quoting also
// keeps upper-case letters, which PostgreSQL would otherwise fold to lower case.
std::string Quote(const std::string& ident) {
  std::string out = "\"";
  for (char ch : ident) {
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  return out + "\"";
}

std::string JoinQuoted(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += Quote(n);
  }
  return out;
}

// The column as written in CREATE TABLE / ADD COLUMN.
std::string ColumnSql(const ColumnDef& c) {
  std::string sql = Quote(c.name) + " " + (c.serial ? std::string("bigserial") : c.type);
  if (c.not_null || c.serial) sql += " NOT NULL";
  if (!c.default_sql.empty()) sql += " DEFAULT " + c.default_sql;
  return sql;
}

struct LiveColumn {
  std::string type;
  bool not_null = false;
  std::string default_sql;  // as pg_get_expr prints it; empty for none
};
using LiveColumns = std::map<std::string, LiveColumn>;

// The regclass cast parses the name as SQL, so callers pass it already quoted, and it fails for a
// table that does not exist. The attnum and attisdropped tests leave out system columns and
// dropped ones, which stay in the catalog.
Result<LiveColumns> ReadColumns(Querier& db, const std::string& qualified) {
  auto rows = db.Exec(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
      "       COALESCE(pg_get_expr(d.adbin, d.adrelid), '') "
      "FROM pg_attribute a "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped",
      Args(qualified));
  if (!rows) return Fail(rows.error());
  LiveColumns cols;
  for (const auto& r : *rows) {
    cols[r[0].c_str()] = LiveColumn{r[1].c_str(), r[2].as<bool>(), r[3].c_str()};
  }
  return cols;
}

// Looks in the current schema alone; a table of the same name in another schema does not count.
Result<bool> TableExists(Querier& db, const std::string& name) {
  auto rows = db.Exec(
      "SELECT 1 FROM information_schema.tables "
      "WHERE table_schema = current_schema() AND table_name = $1",
      Args(name));
  if (!rows) return Fail(rows.error());
  return !rows->empty();
}

Result<void> Run(Querier& db, const std::string& sql) {
  auto res = db.Exec(sql);
  if (!res) return Fail(res.error());
  return {};
}

// PostgreSQL prints defaults in its own canonical form ('user'::character
// varying). To compare, the wanted definition is materialised as a
// temporary table and its defaults are read back the same way.
Result<LiveColumns> WantedColumns(Querier& db, const TableDef& t) {
  std::string temp = "lv_want_" + t.name;
  std::string cols;
  for (const auto& c : t.columns) {
    ColumnDef plain = c;
    plain.serial = false;  // a temp sequence would print a different default
    if (!cols.empty()) cols += ", ";
    cols += ColumnSql(plain);
  }
  // ON COMMIT DROP relies on the surrounding transaction: without one, the table would be gone
  // before ReadColumns could look at it.
  if (auto ok = Run(db, "CREATE TEMP TABLE " + Quote(temp) + " (" + cols + ") ON COMMIT DROP");
      !ok) {
    return Fail(ok.error());
  }
  return ReadColumns(db, "pg_temp." + Quote(temp));
}

Result<void> CreateTable(Querier& db, const TableDef& t) {
  std::string body;
  for (const auto& c : t.columns) {
    if (!body.empty()) body += ", ";
    body += ColumnSql(c);
  }
  if (!t.primary_key.empty()) body += ", PRIMARY KEY (" + JoinQuoted(t.primary_key) + ")";
  return Run(db, "CREATE TABLE IF NOT EXISTS " + Quote(t.name) + " (" + body + ")");
}

Result<void> AlterColumns(Querier& db, const TableDef& t) {
  auto live = ReadColumns(db, Quote(t.name));
  if (!live) return Fail(live.error());
  auto wanted = WantedColumns(db, t);
  if (!wanted) return Fail(wanted.error());

  const std::string table = "ALTER TABLE " + Quote(t.name);
  for (const auto& c : t.columns) {
    const std::string col = Quote(c.name);
    auto it = live->find(c.name);
    if (it == live->end()) {
      // The new column gets its type, nullability and default in one statement. If the table
      // already holds rows, a NOT NULL column needs a default, or PostgreSQL refuses it.
      if (auto ok = Run(db, table + " ADD COLUMN IF NOT EXISTS " + ColumnSql(c)); !ok) return ok;
      continue;
    }
    const LiveColumn& have = it->second;
    // Cannot miss: the temporary table was built from this same column list.
    const LiveColumn& want = wanted->at(c.name);
    if (have.type != want.type) {
      // USING casts the stored values to the new type. One value that does not convert fails the
      // statement, and with it the whole migration.
      if (auto ok = Run(db, table + " ALTER COLUMN " + col + " TYPE " + c.type + " USING " + col +
                                "::" + c.type);
          !ok) {
        return ok;
      }
    }
    // Worked out from the definition rather than read from want, because WantedColumns clears
    // serial and a serial column may look nullable there.
    bool not_null = c.not_null || c.serial;
    if (have.not_null != not_null) {
      if (auto ok = Run(
              db, table + " ALTER COLUMN " + col + (not_null ? " SET NOT NULL" : " DROP NOT NULL"));
          !ok) {
        return ok;
      }
    }
    // A serial column's default is its sequence; leave it alone.
    if (!c.serial && have.default_sql != want.default_sql) {
      // The canonical text serves only for comparing; the statement uses the default as the
      // definition writes it.
      std::string change =
          want.default_sql.empty() ? " DROP DEFAULT" : " SET DEFAULT " + c.default_sql;
      if (auto ok = Run(db, table + " ALTER COLUMN " + col + change); !ok) return ok;
    }
  }
  return {};
}

// An index of a live table, as far as the migration compares them.
struct LiveIndex {
  bool unique = false;
  // Ascending btree keys over plain columns: nothing but `columns` and
  // `unique` tells it apart from another.
  bool plain = false;
  std::vector<std::string> columns;  // key columns in order
};
using LiveIndexes = std::map<std::string, LiveIndex>;

Result<LiveIndexes> ReadIndexes(Querier& db, const std::string& table) {
  auto rows = db.Exec(
      "SELECT c.relname, i.indisunique, "
      "       am.amname = 'btree' AND i.indexprs IS NULL AND i.indpred IS NULL "
      "       AND i.indnatts = i.indnkeyatts "
      "       AND NOT EXISTS (SELECT 1 FROM unnest(i.indoption::int2[]) o WHERE o <> 0), "
      "       COALESCE((SELECT string_agg(a.attname, ' ' ORDER BY k.n) "
      "                 FROM unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, n) "
      "                 JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum), "
      "                '') "
      "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_am am ON am.oid = c.relam "
      "WHERE i.indrelid = $1::regclass AND NOT i.indisprimary",
      Args(Quote(table)));
  if (!rows) return Fail(rows.error());
  LiveIndexes out;
  for (const auto& r : *rows) {
    LiveIndex ix{r[1].as<bool>(), r[2].as<bool>(), {}};
    std::string cols = r[3].c_str();
    for (std::size_t pos = 0; pos < cols.size();) {
      std::size_t end = cols.find(' ', pos);
      if (end == std::string::npos) end = cols.size();
      ix.columns.push_back(cols.substr(pos, end - pos));
      pos = end + 1;
    }
    out[r[0].c_str()] = std::move(ix);
  }
  return out;
}

// Whether `live` is the index `ix` describes. A written definition cannot be
// compared this way: changing one means giving the index a new name.
bool SameIndex(const IndexDef& ix, const LiveIndex& live) {
  if (!ix.definition.empty()) return true;
  return live.plain && live.unique == ix.unique && live.columns == ix.columns;
}

// Creates the missing indexes of `t`. On a table that existed before, an
// index found under a declared name with another definition (made by an
// older version) is dropped and made anew, and an index under a former name
// is renamed when it is the declared one and dropped otherwise; CREATE
// INDEX IF NOT EXISTS alone would keep both.
Result<void> MigrateIndexes(Querier& db, const TableDef& t, bool existed) {
  LiveIndexes live;
  if (existed) {
    auto read = ReadIndexes(db, t.name);
    if (!read) return Fail(read.error());
    live = std::move(*read);
  }
  for (const auto& ix : t.indexes) {
    auto have = live.find(ix.name);
    if (have != live.end() && !SameIndex(ix, have->second)) {
      log::Printf("[Migrate] index {} of {} has an older definition: rebuilding it", ix.name,
                  t.name);
      if (auto ok = Run(db, "DROP INDEX " + Quote(ix.name)); !ok) return ok;
      live.erase(have);
      have = live.end();
    }
    for (const auto& former : ix.former_names) {
      auto old = live.find(former);
      if (old == live.end()) continue;
      if (have == live.end() && SameIndex(ix, old->second)) {
        if (auto ok = Run(db, "ALTER INDEX " + Quote(former) + " RENAME TO " + Quote(ix.name));
            !ok) {
          return ok;
        }
        have = live.emplace(ix.name, old->second).first;
      } else {
        if (auto ok = Run(db, "DROP INDEX " + Quote(former)); !ok) return ok;
      }
      live.erase(old);
    }
    std::string sql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") +
                      "INDEX IF NOT EXISTS " + Quote(ix.name) + " ON " + Quote(t.name) + " " +
                      (ix.definition.empty() ? "(" + JoinQuoted(ix.columns) + ")" : ix.definition);
    if (auto ok = Run(db, sql); !ok) return ok;
  }
  return {};
}

Result<void> MigrateTable(Querier& db, const TableDef& t) {
  auto exists = TableExists(db, t.name);
  if (!exists) return Fail(exists.error());
  if (!*exists) {
    if (auto ok = CreateTable(db, t); !ok) return ok;
  } else {
    if (auto ok = AlterColumns(db, t); !ok) return ok;
  }
  return MigrateIndexes(db, t, *exists);
}

}  // namespace

Result<void> Migrate(Querier& db, const std::vector<TableDef>& tables) {
  return db.Transaction([&](Querier& tx) -> Result<void> {
    // Comes before any catalog read, so a second process waits here and then sees the tables the
    // first one committed.
    if (auto ok = Run(tx, kMigrationLock); !ok) return ok;
    for (const auto& t : tables) {
      if (auto ok = MigrateTable(tx, t); !ok) return Fail("表 " + t.name, ok.error());
    }
    return {};
  });
}

}  // namespace lv::db
