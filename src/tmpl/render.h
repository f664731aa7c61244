// Walks a linked template and writes its output.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/error.h"
#include "tmpl/ast.h"
#include "tmpl/template_set.h"

namespace lv::tmpl::internal {

// Renders `t` (linked) with `data` (and `base`, see Scope), appending to
// `out`. Uses no state but its arguments, so any number of renders may run
// at once.
lv::Result<void> RenderTemplate(const Template& t, const nlohmann::json& data,
                                const nlohmann::json* base, const RenderLimits& limits,
                                std::string* out);

}  // namespace lv::tmpl::internal
