// Helpers of the template engine tests: compile sources, render, and give
// back the output or the error text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tmpl/template_set.h"

namespace lv::tmpl::testing {

using Files = std::vector<std::pair<std::string, std::string>>;

// Parses and links `files`; the error text, or "" when all compile.
inline std::string CompileError(TemplateSet* set, const Files& files) {
  for (const auto& [name, source] : files) {
    if (auto r = set->Parse(name, source); !r) return r.error().message();
  }
  if (auto r = set->Link(); !r) return r.error().message();
  return "";
}

inline std::string CompileError(std::string_view source) {
  TemplateSet set;
  return CompileError(&set, {{"t.html", std::string(source)}});
}

// The output of rendering `name`, or "ERROR: <message>" for any error.
inline std::string RenderFiles(const Files& files, std::string_view name,
                               const nlohmann::json& data = nlohmann::json::object()) {
  TemplateSet set;
  if (std::string err = CompileError(&set, files); !err.empty()) return "ERROR: " + err;
  std::string out;
  if (auto r = set.Render(name, data, &out); !r) return "ERROR: " + r.error().message();
  return out;
}

inline std::string Render(std::string_view source,
                          const nlohmann::json& data = nlohmann::json::object()) {
  return RenderFiles({{"t.html", std::string(source)}}, "t.html", data);
}

}  // namespace lv::tmpl::testing
