// Expressions inside {{ }} and {% %}: a recursive-descent parser over the
// tokens of one segment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tmpl/ast.h"
#include "tmpl/lexer.h"

namespace lv::tmpl::internal {

// Reads the tokens of one segment; past the end it keeps returning the
// closing kEnd token.
class TokenCursor {
 public:
  explicit TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens) {}
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool IsPunct(std::string_view p, size_t ahead = 0) const;
  bool IsIdent(std::string_view word, size_t ahead = 0) const;
  bool AtEnd() const { return Peek().kind == Token::Kind::kEnd; }

 private:
  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
};

// How a token reads in an error message: "\"+\"", "end of tag", ...
std::string DescribeToken(const Token& t);

struct ExprScope {
  const FunctionTable* functions;
  std::string_view file;
  int loop_depth;  // enclosing {% for %} statements in this template
};

// Parses one expression at the cursor. Precedence, loosest first: or, and,
// not, comparisons and in, ~, + -, * / %, unary -, then the postfix forms
// a.b a[k] f(x) and x | f(y). Unknown functions and misused `loop` are
// compile errors ("<file>:<line>: unknown function \"x\"").
lv::Result<ExprPtr> ParseExpression(TokenCursor& cur, const ExprScope& scope);

// True for words that cannot name a variable.
bool IsReservedWord(std::string_view word);

}  // namespace lv::tmpl::internal
