// Variables and expression evaluation during a render.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "tmpl/ast.h"
#include "tmpl/value.h"

namespace lv::tmpl::internal {

struct LoopState {
  size_t index;  // 0-based
  size_t length;
};

// The variables of one render: frames of local variables (set, for) over
// the render data. Names are views into the compiled templates.
class Scope {
 public:
  // `base` (may be null): a second object of values, read for keys `data`
  // does not have. Shared, cached page values are passed this way without
  // being copied into each request's data.
  explicit Scope(const nlohmann::json& data, const nlohmann::json* base = nullptr)
      : data_(data), base_(base) {}

  // The innermost local variable `name`, else the data's key, else the
  // base's key, else null.
  Value Lookup(std::string_view name) const;
  // Sets `name` in the current frame, replacing its own earlier value.
  void Set(std::string_view name, Value value);
  // Opens a frame; Close(token) drops everything set in it.
  size_t Open();
  void Close(size_t token);
  // Drops the variables of the current frame but keeps it open.
  void Clear();

  std::vector<LoopState>& loops() { return loops_; }
  const std::vector<LoopState>& loops() const { return loops_; }

 private:
  const nlohmann::json& data_;
  const nlohmann::json* base_;
  std::vector<std::pair<std::string_view, Value>> vars_;
  size_t frame_ = 0;  // where the current frame starts in vars_
  std::vector<LoopState> loops_;
};

struct EvalEnv {
  const Scope* scope;
  std::string_view file;  // for messages
  size_t max_text;        // longest text ~ may build
};

// Evaluates `e`. Errors read "<file>:<line>: <what>".
lv::Result<Value> Eval(const Expr& e, const EvalEnv& env);

}  // namespace lv::tmpl::internal
