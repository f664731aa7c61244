// The compiled form of templates: expression and statement trees that the
// renderer walks. Built by the parser, linked by TemplateSet::Link, then
// read-only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tmpl/functions.h"
#include "tmpl/html_context.h"
#include "tmpl/value.h"

namespace lv::tmpl::internal {

enum class BinaryOp : uint8_t {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kConcat,
  kEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kIn,
  kNotIn,
  kAnd,
  kOr
};
enum class LoopAttr : uint8_t { kIndex, kIndex0, kFirst, kLast, kLength };

struct Expr {
  enum class Kind : uint8_t { kLiteral, kVar, kAttr, kIndex, kCall, kNeg, kNot, kBinary, kLoop };
  Kind kind = Kind::kLiteral;
  BinaryOp op = BinaryOp::kAdd;           // kBinary
  LoopAttr loop_attr = LoopAttr::kIndex;  // kLoop
  int line = 0;
  int depth = 1;                            // height of this tree, bounded by the parser
  Value literal;                            // kLiteral
  std::string name;                         // kVar, kAttr: the name; kCall: the function
  std::unique_ptr<Expr> lhs, rhs;           // operands; kAttr, kIndex, kNeg, kNot use lhs
  std::vector<std::unique_ptr<Expr>> args;  // kCall
  const FunctionEntry* fn = nullptr;        // kCall
};
using ExprPtr = std::unique_ptr<Expr>;

struct Node;
using Body = std::vector<Node>;
struct Template;

struct IfBranch {
  ExprPtr cond;  // null for {% else %}
  Body body;
};

struct Node {
  enum class Kind : uint8_t { kText, kOutput, kIf, kFor, kSet, kInclude, kBlock, kSuper };
  Kind kind = Kind::kText;
  int line = 0;
  Escaping escaping;  // kOutput
  std::string text;   // kText: the literal; kSet, kBlock: the name; kInclude: the template
  ExprPtr expr;       // kOutput, kSet: the value; kFor: what is looped over
  std::string key_var, value_var;    // kFor: "for value_var in" / "for key_var, value_var in"
  std::vector<IfBranch> branches;    // kIf
  Body body, else_body;              // kFor; kBlock uses body
  const Template* target = nullptr;  // kInclude, set by Link
};

// A block as a template of the extends chain defines it.
struct BlockEntry {
  const Node* node;
  const Template* owner;
};

struct Template {
  std::string name;         // the name it renders under
  std::string file;         // the file it is written in, for messages
  Body body;                // with extends: only set and block statements
  std::string parent_name;  // {% extends %}
  int parent_line = 0;
  std::map<std::string, const Node*, std::less<>> blocks;  // every block written here

  // Set by Link.
  std::vector<const Template*> chain;  // this template, its parent, ..., the root layout
  std::map<std::string, std::vector<BlockEntry>, std::less<>> block_table;  // most derived first
};

}  // namespace lv::tmpl::internal
