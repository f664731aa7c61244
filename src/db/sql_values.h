// Values that travel into SQL as one bound parameter: LIKE patterns whose
// wildcards are the caller's own, and arrays for "= ANY($n)".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv::db {

// `text` with LIKE's wildcards and escape character escaped, so that it
// matches itself only.
std::string EscapeLike(const std::string& text);

// A LIKE pattern matching values that contain `text`.
inline std::string ContainsPattern(const std::string& text) { return "%" + EscapeLike(text) + "%"; }

// Array literals for a "$n::bigint[]" or "$n::text[]" parameter.
std::string BigintArray(const std::vector<std::int64_t>& values);
std::string TextArray(const std::vector<std::string>& values);

}  // namespace lv::db
