// The JavaScript part of the HTML context tracker: enough of the JavaScript
// lexer to know whether an output inside a <script> body or an on*
// attribute lands in code, a string, a template literal, a comment or a
// regular expression. A '/' is taken for a regular expression after an
// operator, '(' or a keyword such as `return`, and for a division after a
// name, a number, ')' or ']', as browser-independent template escapers do.
#pragma once

#include <string>

#include "tmpl/html_context.h"

namespace lv::tmpl::internal {

// Back to the start of a script: code where a '/' starts a regex.
void ResetJs(HtmlContext& c);

// Advances the JavaScript state of `c` over one character; `word` holds the
// identifier being read (the caller keeps it across one text segment).
void StepJs(HtmlContext& c, char ch, std::string& word);

}  // namespace lv::tmpl::internal
