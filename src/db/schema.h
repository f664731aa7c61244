// The database schema described as data. The migration reads these
// definitions and brings a live database up to them additively.
#pragma once

#include <string>
#include <vector>

namespace lv::db {

struct ColumnDef {
  std::string name;
  // The type exactly as PostgreSQL's format_type() prints it, so a live
  // column can be compared to it: "bigint", "text", "boolean", "date",
  // "timestamp with time zone", "character varying(255)".
  std::string type;
  bool not_null = false;
  // A SQL default expression ("0", "'user'", "true"), or empty for none.
  std::string default_sql;
  // An auto-incrementing identifier (bigserial); implies NOT NULL.
  bool serial = false;
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
  // When set, the index body after "ON <table> " as SQL (expressions,
  // INCLUDE, a partial WHERE), used instead of `columns`, which then lists
  // the columns it reads. Program text only.
  std::string definition;
  // Names this index was created under before. The migration renames an
  // index of such a name to `name` when it is the same index (columns,
  // uniqueness), and otherwise drops it once `name` exists.
  std::vector<std::string> former_names;
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;        // in creation order
  std::vector<std::string> primary_key;  // empty for none
  std::vector<IndexDef> indexes;
  bool soft_delete = false;  // has deleted_at
};

// The 26 tables, in migration order.
const std::vector<TableDef>& Tables();

}  // namespace lv::db
