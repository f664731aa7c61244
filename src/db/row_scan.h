// Reading columns of a result row. Times travel as whole microseconds since
// the epoch (selected with MicrosOf), so they convert without parsing text;
// NULL reads as the type's zero value unless the reader says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <pqxx/field>
#include <string>

#include "base/clock.h"

namespace lv::db {

// The select expression giving `column` as microseconds since the epoch.
inline std::string MicrosOf(const std::string& column) {
  return "(extract(epoch FROM " + column + ") * 1000000)::bigint";
}

inline TimePoint FromMicros(const pqxx::field& f) {
  return TimePoint(std::chrono::microseconds(f.as<std::int64_t>()));
}
inline TimePoint TimeOr0(const pqxx::field& f) { return f.is_null() ? TimePoint{} : FromMicros(f); }
inline std::optional<TimePoint> OptMicros(const pqxx::field& f) {
  if (f.is_null()) return std::nullopt;
  return FromMicros(f);
}
inline std::string Text(const pqxx::field& f) { return f.is_null() ? "" : f.c_str(); }
inline std::int64_t Int(const pqxx::field& f) { return f.is_null() ? 0 : f.as<std::int64_t>(); }
inline std::optional<std::int64_t> OptInt(const pqxx::field& f) {
  if (f.is_null()) return std::nullopt;
  return f.as<std::int64_t>();
}
inline bool Bool(const pqxx::field& f, bool null_val) {
  return f.is_null() ? null_val : f.as<bool>();
}

}  // namespace lv::db
