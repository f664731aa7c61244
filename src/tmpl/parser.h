// Compiles one template file: statements, expressions, and the escaping of
// every output from the HTML context the literal text leaves it in.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tmpl/ast.h"

namespace lv::tmpl::internal {

struct ParsedFile {
  std::unique_ptr<Template> main;                  // the file itself
  std::vector<std::unique_ptr<Template>> defines;  // its {% define %} partials
};

// Errors read "<name>:<line>: <what>". Calls resolve against `functions`,
// which must outlive the result.
lv::Result<ParsedFile> ParseFile(std::string_view name, std::string_view source,
                                 const FunctionTable& functions);

}  // namespace lv::tmpl::internal
