// The function table of a template set and the built-in functions.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tmpl/value.h"

namespace lv::tmpl::internal {

struct FunctionEntry {
  Function fn;
  int min_args = 0;
  int max_args = -1;  // -1: any number; the function checks
};

using FunctionTable = std::map<std::string, FunctionEntry, std::less<>>;

// Adds add, subtract, formatTTL, formatCount, str, safeHTML, substr,
// derefUint, json and len, with their argument counts.
void AddBuiltins(FunctionTable* table);

}  // namespace lv::tmpl::internal
