/*
 * Walks the node tree and appends the result to the caller's string. Includes and inheritance go
 * through RunTemplate, blocks and super() through RunBlock; both save the current block table,
 * block level and file name, open a scope frame and undo all of it on return. Calls and loop
 * passes are counted against limits, so recursive templates and huge loops end in an error. An
 * error stops the whole render, so some early returns leave frames and counters as they are, and
 * the text already appended stays in the output.
 */
#include "tmpl/render.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tmpl/escape.h"
#include "tmpl/eval.h"

namespace lv::tmpl::internal {
namespace {

using Void = lv::Result<void>;
using BlockList = std::vector<BlockEntry>;

class Renderer {
 public:
  Renderer(const nlohmann::json& data, const nlohmann::json* base, const RenderLimits& limits,
           std::string* out)
      : scope_(data, base), limits_(limits), out_(out), out_start_(out->size()) {}

  Void Run(const Template& t) { return RunTemplate(t); }

 private:
  // What a template or block call changes and gives back when it returns.
  struct Position {
    // Blocks by name; each list runs from the definition to use first to the one that super()
    // reaches last.
    const std::map<std::string, BlockList, std::less<>>* blocks;
    const BlockList* block_list;
    size_t block_level;
    const std::string* file;
  };
  Position Save() const { return {blocks_, block_list_, block_level_, file_}; }
  void Restore(const Position& p) {
    blocks_ = p.blocks;
    block_list_ = p.block_list;
    block_level_ = p.block_level;
    file_ = p.file;
  }

  std::unexpected<Error> Fail(int line, std::string_view what) const {
    return lv::Fail(fmt::format("{}:{}: {}", *file_, line, what));
  }

  lv::Result<Value> Eval(const Expr& e) const {
    return internal::Eval(e, EvalEnv{&scope_, *file_, limits_.max_output});
  }

  Void Step(int line) {
    // Loop passes and calls count as steps; plain text, outputs and sets do not.
    if (++steps_ > limits_.max_steps) {
      return Fail(line, fmt::format("render took more than {} steps", limits_.max_steps));
    }
    return {};
  }

  // Counts a call into a template or block; Leave() when it returns.
  Void Enter(int line) {
    if (++depth_ > limits_.max_depth) {
      return Fail(line, fmt::format("templates nested deeper than {} (a recursive include?)",
                                    limits_.max_depth));
    }
    return Step(line);
  }
  void Leave() { --depth_; }

  Void CheckOutput(int line) const {
    // Measures only what this render has added, as the string may already hold text. The check
    // follows each append, so the limit can be passed by one piece before the render fails.
    if (out_->size() - out_start_ <= limits_.max_output) return {};
    return Fail(line, fmt::format("output larger than {} bytes", limits_.max_output));
  }

  Void RunTemplate(const Template& t) {
    const Position saved = Save();
    const size_t frame = scope_.Open();
    // Blocks are looked up in the table of the template being rendered, even while the layout's
    // body runs. That is how a child's block replaces the layout's.
    blocks_ = &t.block_table;
    // The top-level sets of the files between the layout and `t`, the
    // layout's nearest child first, so that the most derived file wins.
    for (size_t i = t.chain.size() - 1; i-- > 0;) {
      // With a chain of page, section, layout, `i` goes through 1 and 0: section first, then page.
      // A template without a parent has a chain of one and skips the loop; an empty chain is not
      // allowed.
      file_ = &t.chain[i]->file;
      for (const Node& n : t.chain[i]->body) {
        // The blocks of these files are reached through the block table when the layout gets to
        // them.
        if (n.kind != Node::Kind::kSet) continue;
        if (Void r = RunNode(n); !r) return r;
      }
    }
    const Template& root = *t.chain.back();
    file_ = &root.file;
    Void r = RunBody(root.body);
    scope_.Close(frame);
    Restore(saved);
    return r;
  }

  Void RunBody(const Body& body) {
    for (const Node& n : body) {
      if (Void r = RunNode(n); !r) return r;
    }
    return {};
  }

  Void RunNode(const Node& n) {
    switch (n.kind) {
      case Node::Kind::kText:
        out_->append(n.text);
        return CheckOutput(n.line);
      case Node::Kind::kOutput: {
        auto v = Eval(*n.expr);
        if (!v) return std::unexpected(v.error());
        AppendEscaped(*v, n.escaping, out_);
        return CheckOutput(n.line);
      }
      case Node::Kind::kIf:
        return RunIf(n);
      case Node::Kind::kFor:
        return RunFor(n);
      case Node::Kind::kSet: {
        auto v = Eval(*n.expr);
        if (!v) return std::unexpected(v.error());
        scope_.Set(n.text, std::move(*v));
        return {};
      }
      case Node::Kind::kInclude: {
        // Counted while file_ still names the including file, to which n.line belongs.
        if (Void r = Enter(n.line); !r) return r;
        Void r = RunTemplate(*n.target);
        Leave();
        return r;
      }
      case Node::Kind::kBlock: {
        auto it = blocks_->find(n.text);
        if (it == blocks_->end()) return RunBody(n.body);
        return RunBlock(it->second, 0, n.line);
      }
      case Node::Kind::kSuper:
        // In the last definition of the list super() has nothing to call and writes nothing.
        if (block_list_ == nullptr || block_level_ + 1 >= block_list_->size()) return {};
        return RunBlock(*block_list_, block_level_ + 1, n.line);
    }
    return {};
  }

  Void RunIf(const Node& n) {
    for (const IfBranch& b : n.branches) {
      // No condition means else. The first branch that applies ends the search, so later
      // conditions are not evaluated.
      if (b.cond) {
        auto c = Eval(*b.cond);
        if (!c) return std::unexpected(c.error());
        if (!c->Truthy()) continue;
      }
      return RunBody(b.body);
    }
    return {};
  }

  // Level `level` of the chain of definitions of one block.
  Void RunBlock(const BlockList& list, size_t level, int line) {
    // Enter has to come before file_ changes, because `line` belongs to the file that holds the
    // call and not to the one that holds the definition.
    if (Void r = Enter(line); !r) return r;
    const Position saved = Save();
    block_list_ = &list;
    block_level_ = level;
    file_ = &list[level].owner->file;
    const size_t frame = scope_.Open();
    Void r = RunBody(list[level].node->body);
    scope_.Close(frame);
    Restore(saved);
    Leave();
    return r;
  }

  Void RunFor(const Node& n) {
    auto over = Eval(*n.expr);
    if (!over) return std::unexpected(over.error());
    const nlohmann::json* c = over->container();
    // Null is treated like an empty list, so missing data runs the else body. This test must
    // precede the next one, which rejects everything else without a container.
    if (over->is_null() || (c != nullptr && c->empty())) return RunBody(n.else_body);
    if (c == nullptr) return Fail(n.line, fmt::format("cannot loop over {}", over->TypeName()));
    const size_t frame = scope_.Open();
    scope_.loops().push_back(LoopState{0, c->size()});
    Void r;
    size_t i = 0;
    for (auto it = c->begin(); it != c->end(); ++it, ++i) {
      if (r = Step(n.line); !r) break;
      // Clearing has to come before the loop variables are set, or it would drop them.
      scope_.Clear();
      scope_.loops().back().index = i;
      // The element refers to the data in place, and passes on the owner of the container it came
      // from.
      Value element = Value::Ref(*it, over->owner());
      if (c->is_object()) {
        // With {"a": 1}, `for x in m` gives x = "a", while `for k, v in m` gives k = "a" and v =
        // 1. For an array the single name gets the element, and the first of two names gets the
        // index, counted from 0.
        Value key = Value::Text(it.key());
        if (n.key_var.empty()) {
          element = std::move(key);
        } else {
          scope_.Set(n.key_var, std::move(key));
        }
      } else if (!n.key_var.empty()) {
        scope_.Set(n.key_var, Value::Uint(i));
      }
      scope_.Set(n.value_var, std::move(element));
      if (r = RunBody(n.body); !r) break;
    }
    scope_.loops().pop_back();
    scope_.Close(frame);
    return r;
  }

  Scope scope_;
  const RenderLimits& limits_;
  std::string* out_;
  const size_t out_start_;
  const std::map<std::string, BlockList, std::less<>>* blocks_ =
      nullptr;                             // of the template rendering
  const BlockList* block_list_ = nullptr;  // the block running, for super()
  size_t block_level_ = 0;
  const std::string* file_ = nullptr;  // where the code running was written
  int depth_ = 0;
  uint64_t steps_ = 0;
};

}  // namespace

lv::Result<void> RenderTemplate(const Template& t, const nlohmann::json& data,
                                const nlohmann::json* base, const RenderLimits& limits,
                                std::string* out) {
  return Renderer(data, base, limits, out).Run(t);
}

}  // namespace lv::tmpl::internal
