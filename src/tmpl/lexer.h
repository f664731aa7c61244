// The first pass over a template file: literal text, {{ }} outputs and
// {% %} tags, with comments dropped and whitespace control applied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tmpl/value.h"

namespace lv::tmpl::internal {

struct Token {
  enum class Kind : uint8_t { kEnd, kIdent, kLiteral, kPunct };
  Kind kind = Kind::kEnd;
  std::string text;  // identifier or punctuation ("==", "(", ...)
  Value literal;     // kLiteral: a number or a text
  int line = 0;
};

struct Segment {
  enum class Kind : uint8_t { kText, kOutput, kTag };
  Kind kind = Kind::kText;
  int line = 0;               // where the segment starts
  std::string_view text;      // kText: the literal text, a view into the source
  std::vector<Token> tokens;  // kOutput, kTag: the tokens inside, then a kEnd token
};

// Splits `source`. `{{-`, `{%-`, `{#-` remove the whitespace (newlines
// included) before them, `-}}`, `-%}`, `-#}` the whitespace after them.
// Errors read "<name>:<line>: <what>".
lv::Result<std::vector<Segment>> Lex(std::string_view name, std::string_view source);

}  // namespace lv::tmpl::internal
