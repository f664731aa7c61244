/*
 * Turns the tokens of one segment into an expression tree by recursive descent. Each precedence
 * level is a method that parses its operands by calling the next tighter one, from Or down to
 * Primary; parentheses, index brackets and call arguments start again at Expression. All levels
 * share one TokenCursor and move it forward only, deciding by peeking before they consume.
 * Function names, argument counts and the use of `loop` are checked here, so these mistakes
 * surface before a render. The first error ends the parse and is passed up unchanged.
 */
#include "tmpl/expr_parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace lv::tmpl::internal {

// Clamps to the last token, so looking too far ahead gives the closing token again. The token list
// must not be empty, since size() - 1 would then wrap around.
const Token& TokenCursor::Peek(size_t ahead) const {
  return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
}

// Never moves past the last token, so repeated calls at the end keep returning it. The reference
// points into the token vector and stays usable after the cursor moves on.
const Token& TokenCursor::Next() {
  const Token& t = Peek();
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

bool TokenCursor::IsPunct(std::string_view p, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Token::Kind::kPunct && t.text == p;
}

bool TokenCursor::IsIdent(std::string_view word, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Token::Kind::kIdent && t.text == word;
}

std::string DescribeToken(const Token& t) {
  switch (t.kind) {
    case Token::Kind::kEnd:
      return "end of tag";
    case Token::Kind::kLiteral:
      return t.literal.is_text() ? "a text literal" : "a number";
    default:
      return fmt::format("\"{}\"", t.text);
  }
}

bool IsReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 9> kWords = {
      "and", "or", "not", "in", "true", "false", "null", "loop", "super"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

namespace {

// Deeper trees would risk the stack of the (recursive) parser and renderer.
constexpr int kMaxDepth = 64;

// Bounds depth in two ways: nesting_ limits the parser's own recursion while it runs, and Finish
// limits the height of the tree it builds. Neither covers the other, since parentheses recurse
// without adding a node and operator chains add nodes without recursing.
class ExprParser {
 public:
  ExprParser(TokenCursor& cur, const ExprScope& scope) : cur_(cur), scope_(scope) {}

  lv::Result<ExprPtr> Expression() {
    // The outermost expression counts as 1, so 63 nested parentheses pass and the 64th fails. An
    // error leaves the count raised, which has no effect because every caller returns the error at
    // once.
    if (++nesting_ > kMaxDepth) return Fail(cur_.Peek().line, "expression nested too deeply");
    auto e = Or();
    --nesting_;
    return e;
  }

 private:
  using R = lv::Result<ExprPtr>;

  std::unexpected<Error> Fail(int line, std::string_view what) const {
    return lv::Fail(fmt::format("{}:{}: {}", scope_.file, line, what));
  }

  // Sets the node's depth from its children and bounds it.
  R Finish(ExprPtr e) {
    // Children are finished before their parent, so their depths are already known. f() gets depth
    // 1 and f() + f() + f() gets 3, one level more for each operator.
    int d = 0;
    if (e->lhs) d = std::max(d, e->lhs->depth);
    if (e->rhs) d = std::max(d, e->rhs->depth);
    for (const ExprPtr& a : e->args) d = std::max(d, a->depth);
    e->depth = d + 1;
    if (e->depth > kMaxDepth) return Fail(e->line, "expression nested too deeply");
    return e;
  }

  static ExprPtr Make(Expr::Kind kind, int line) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = line;
    return e;
  }

  R Binary(BinaryOp op, ExprPtr lhs, ExprPtr rhs, int line) {
    ExprPtr e = Make(Expr::Kind::kBinary, line);
    e->op = op;
    e->lhs = std::move(lhs);
    e->rhs = std::move(rhs);
    return Finish(std::move(e));
  }

  // Parses `lhs (op next)*` for the operators `ops` maps.
  template <class Next, size_t N>
  R LeftAssoc(Next next, const std::array<std::pair<std::string_view, BinaryOp>, N>& ops) {
    // Folds to the left: for 10 - 4 - 3, lhs becomes the node 10 - 4, then that node minus 3,
    // giving 3 and not 9.
    R lhs = (this->*next)();
    if (!lhs) return lhs;
    for (;;) {
      auto it = std::find_if(ops.begin(), ops.end(), [&](const auto& op) {
        // Tries both token kinds so that one table can hold signs such as "+" and words such as
        // "or".
        return cur_.IsPunct(op.first) || cur_.IsIdent(op.first);
      });
      if (it == ops.end()) return lhs;
      int line = cur_.Next().line;
      R rhs = (this->*next)();
      if (!rhs) return rhs;
      // The old tree moves into the new node as its left child, and lhs then holds the new root,
      // ready for the next round.
      lhs = Binary(it->second, std::move(*lhs), std::move(*rhs), line);
      if (!lhs) return lhs;
    }
  }

  R Or() {
    return LeftAssoc(&ExprParser::And,
                     std::array{std::pair{std::string_view("or"), BinaryOp::kOr}});
  }
  R And() {
    return LeftAssoc(&ExprParser::Not,
                     std::array{std::pair{std::string_view("and"), BinaryOp::kAnd}});
  }

  // Sits above the comparisons, so `not a == b` means not (a == b). It calls itself to allow `not
  // not a`, and that recursion bypasses Expression, so it counts nesting itself.
  R Not() {
    if (!cur_.IsIdent("not")) return Compare();
    int line = cur_.Next().line;
    if (++nesting_ > kMaxDepth) return Fail(line, "expression nested too deeply");
    R operand = Not();
    --nesting_;
    if (!operand) return operand;
    ExprPtr e = Make(Expr::Kind::kNot, line);
    e->lhs = std::move(*operand);
    return Finish(std::move(e));
  }

  // Comparisons chain to the left like other operators: 1 < 2 < 3 compares the result of 1 < 2
  // with 3 and is not a range test.
  R Compare() {
    static constexpr std::array<std::pair<std::string_view, BinaryOp>, 7> kOps = {{
        {"==", BinaryOp::kEq},
        {"!=", BinaryOp::kNe},
        {"<", BinaryOp::kLt},
        {"<=", BinaryOp::kLe},
        {">", BinaryOp::kGt},
        {">=", BinaryOp::kGe},
        {"in", BinaryOp::kIn},
    }};
    R lhs = Concat();
    if (!lhs) return lhs;
    for (;;) {
      BinaryOp op;
      // Needs the second token too: a `not` without `in` after it is no operator here, and is left
      // unconsumed for the caller.
      if (cur_.IsIdent("not") && cur_.IsIdent("in", 1)) {
        cur_.Next();
        op = BinaryOp::kNotIn;
      } else {
        auto it = std::find_if(kOps.begin(), kOps.end(), [&](const auto& o) {
          return cur_.IsPunct(o.first) || cur_.IsIdent(o.first);
        });
        if (it == kOps.end()) return lhs;
        op = it->second;
      }
      // Consumes the operator, or the `in` of `not in`, whose `not` was consumed above.
      int line = cur_.Next().line;
      R rhs = Concat();
      if (!rhs) return rhs;
      lhs = Binary(op, std::move(*lhs), std::move(*rhs), line);
      if (!lhs) return lhs;
    }
  }

  // Looser than arithmetic, so "n" ~ 1 + 2 joins "n" with 3.
  R Concat() {
    return LeftAssoc(&ExprParser::Additive,
                     std::array{std::pair{std::string_view("~"), BinaryOp::kConcat}});
  }

  R Additive() {
    static constexpr std::array<std::pair<std::string_view, BinaryOp>, 2> kOps = {
        {{"+", BinaryOp::kAdd}, {"-", BinaryOp::kSub}}};
    return LeftAssoc(&ExprParser::Multiplicative, kOps);
  }

  R Multiplicative() {
    static constexpr std::array<std::pair<std::string_view, BinaryOp>, 3> kOps = {
        {{"*", BinaryOp::kMul}, {"/", BinaryOp::kDiv}, {"%", BinaryOp::kMod}}};
    return LeftAssoc(&ExprParser::Unary, kOps);
  }

  // Binds tighter than * but looser than the postfix forms: -a * b is (-a) * b, while -x | f
  // negates the result of f(x).
  R Unary() {
    if (!cur_.IsPunct("-")) return Postfix();
    int line = cur_.Next().line;
    if (++nesting_ > kMaxDepth) return Fail(line, "expression nested too deeply");
    R operand = Unary();
    --nesting_;
    if (!operand) return operand;
    ExprPtr e = Make(Expr::Kind::kNeg, line);
    e->lhs = std::move(*operand);
    return Finish(std::move(e));
  }

  // Applies suffixes from left to right, each wrapping what came before: a.b[0] | f(1) becomes
  // f(a.b[0], 1). A pipe takes only the operand next to it, so a + b | f is a + f(b).
  R Postfix() {
    R base = Primary();
    if (!base) return base;
    for (;;) {
      int line = cur_.Peek().line;
      if (cur_.IsPunct(".")) {
        cur_.Next();
        const Token& name = cur_.Next();
        // Only the token kind is tested, so reserved words are allowed as member names, as in
        // a.in.
        if (name.kind != Token::Kind::kIdent) {
          return Fail(name.line,
                      fmt::format("expected a name after \".\", found {}", DescribeToken(name)));
        }
        ExprPtr e = Make(Expr::Kind::kAttr, line);
        e->name = name.text;
        e->lhs = std::move(*base);
        base = Finish(std::move(e));
      } else if (cur_.IsPunct("[")) {
        cur_.Next();
        // Restarts at the loosest level, so a key may be any expression, such as a[b or c].
        R key = Expression();
        if (!key) return key;
        if (auto r = Expect("]"); !r) return std::unexpected(r.error());
        ExprPtr e = Make(Expr::Kind::kIndex, line);
        e->lhs = std::move(*base);
        e->rhs = std::move(*key);
        base = Finish(std::move(e));
      } else if (cur_.IsPunct("|")) {
        cur_.Next();
        const Token& name = cur_.Next();
        if (name.kind != Token::Kind::kIdent) {
          return Fail(name.line, fmt::format("expected a function after \"|\", found {}",
                                             DescribeToken(name)));
        }
        // The piped value becomes the first argument, and parentheses are optional, so x | f
        // equals f(x).
        base = Call(name, std::move(*base));
      } else {
        return base;
      }
      // Checks the result of all three branches, because the next round moves the tree out of
      // base.
      if (!base) return base;
    }
  }

  // Consumes its first token before knowing whether it can start a value, so an error names that
  // token and its line.
  R Primary() {
    const Token& t = cur_.Next();
    if (t.kind == Token::Kind::kLiteral) {
      ExprPtr e = Make(Expr::Kind::kLiteral, t.line);
      e->literal = t.literal;
      return e;
    }
    if (t.kind == Token::Kind::kPunct && t.text == "(") {
      R inner = Expression();
      if (!inner) return inner;
      if (auto r = Expect(")"); !r) return std::unexpected(r.error());
      // Parentheses add no node; they only shape the tree by how the inner expression was parsed.
      return inner;
    }
    if (t.kind != Token::Kind::kIdent) {
      return Fail(t.line, fmt::format("expected a value, found {}", DescribeToken(t)));
    }
    if (t.text == "true" || t.text == "false" || t.text == "null") {
      ExprPtr e = Make(Expr::Kind::kLiteral, t.line);
      // For null, the literal is left as Make created it.
      if (t.text != "null") e->literal = Value::Bool(t.text == "true");
      return e;
    }
    if (t.text == "loop") return Loop(t);
    if (t.text == "super") {
      return Fail(t.line, "super() must stand alone, as {{ super() }}, inside a {% block %}");
    }
    // `loop` and `super` were handled above with their own messages, so this catches and, or, not
    // and in where a value should stand, as in a == not b.
    if (IsReservedWord(t.text)) return Fail(t.line, fmt::format("unexpected \"{}\"", t.text));
    // Only a following "(" makes a plain name a call; otherwise it is a variable, even if a
    // function has the same name.
    if (cur_.IsPunct("(")) return Call(t, nullptr);
    ExprPtr e = Make(Expr::Kind::kVar, t.line);
    e->name = t.text;
    return e;
  }

  R Loop(const Token& t) {
    // Tells from the enclosing statements, at parse time, whether `loop` has a meaning. It is not
    // a value of its own: a dot and one of the names below must follow.
    if (scope_.loop_depth == 0) return Fail(t.line, "loop is only defined inside {% for %}");
    if (auto r = Expect("."); !r) return std::unexpected(r.error());
    const Token& attr = cur_.Next();
    static constexpr std::array<std::pair<std::string_view, LoopAttr>, 5> kAttrs = {{
        {"index", LoopAttr::kIndex},
        {"index0", LoopAttr::kIndex0},
        {"first", LoopAttr::kFirst},
        {"last", LoopAttr::kLast},
        {"length", LoopAttr::kLength},
    }};
    auto it = std::find_if(kAttrs.begin(), kAttrs.end(), [&](const auto& a) {
      return attr.kind == Token::Kind::kIdent && attr.text == a.first;
    });
    if (it == kAttrs.end()) {
      return Fail(attr.line, fmt::format("unknown loop attribute {}", DescribeToken(attr)));
    }
    ExprPtr e = Make(Expr::Kind::kLoop, t.line);
    e->loop_attr = it->second;
    return e;
  }

  // name(args) or, after a pipe, name(first, args).
  R Call(const Token& name, ExprPtr first) {
    auto fn = scope_.functions->find(name.text);
    if (fn == scope_.functions->end()) {
      return Fail(name.line, fmt::format("unknown function \"{}\"", name.text));
    }
    ExprPtr e = Make(Expr::Kind::kCall, name.line);
    e->name = name.text;
    // The node keeps a pointer into the function table, so the table entry must outlive the parsed
    // expression.
    e->fn = &fn->second;
    if (first) e->args.push_back(std::move(first));
    if (cur_.IsPunct("(")) {
      cur_.Next();
      // Counts only arguments written in the parentheses, so x | f(1) needs no comma before the 1.
      // After a comma an argument must follow, so f(1,) is an error, and input that ends early
      // fails in Expect or Expression instead of looping.
      for (size_t written = 0; !cur_.IsPunct(")"); ++written) {
        if (written > 0) {
          if (auto r = Expect(","); !r) return std::unexpected(r.error());
        }
        R arg = Expression();
        if (!arg) return arg;
        e->args.push_back(std::move(*arg));
      }
      cur_.Next();
    }
    int n = static_cast<int>(e->args.size());
    const FunctionEntry& f = fn->second;
    // The count includes a piped value, so x | f(1) has 2 arguments. A negative max_args means
    // there is no upper limit.
    if (n < f.min_args || (f.max_args >= 0 && n > f.max_args)) {
      std::string want = f.min_args == f.max_args ? std::to_string(f.min_args)
                                                  : fmt::format("{} to {}", f.min_args, f.max_args);
      return Fail(name.line, fmt::format("function \"{}\" takes {} argument{}, got {}", name.text,
                                         want, f.max_args == 1 ? "" : "s", n));
    }
    return Finish(std::move(e));
  }

  // Consumes the token even when it does not match, so callers must stop on failure and not try
  // another token.
  lv::Result<void> Expect(std::string_view punct) {
    const Token& t = cur_.Next();
    if (t.kind == Token::Kind::kPunct && t.text == punct) return {};
    return Fail(t.line, fmt::format("expected \"{}\", found {}", punct, DescribeToken(t)));
  }

  TokenCursor& cur_;
  const ExprScope& scope_;
  // How many Expression, Not and Unary calls are currently active.
  int nesting_ = 0;
};

}  // namespace

// Stops at the first token that cannot continue the expression and leaves the cursor there: for `a
// b` it returns a, and what to do with b is up to the caller.
lv::Result<ExprPtr> ParseExpression(TokenCursor& cur, const ExprScope& scope) {
  return ExprParser(cur, scope).Expression();
}

}  // namespace lv::tmpl::internal
