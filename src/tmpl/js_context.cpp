/*
 * Follows JavaScript just far enough to tell code from strings, template literals, comments and
 * regular expressions. StepJs takes one character, dispatches on c.js and lets a helper update the
 * context; ResetJs returns to the start of a script. The hard case is '/', whose meaning depends
 * on what came before it, so js_regex_ok is kept up to date in code and read when a slash is
 * resolved.
 */
#include "tmpl/js_context.h"

#include <array>
#include <string_view>

namespace lv::tmpl::internal {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsJsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up count as identifier characters, so a UTF-8 name stays one word.
bool IsJsIdentChar(char c) {
  return IsAlpha(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Keywords after which a '/' starts a regular expression, not a division.
bool IsRegexKeyword(std::string_view word) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "return", "typeof", "case", "do",    "else",  "in",    "instanceof",
      "new",    "delete", "void", "throw", "yield", "await", "of"};
  for (std::string_view w : kWords) {
    if (word == w) return true;
  }
  return false;
}

void JsCode(HtmlContext& c, char ch, std::string& word) {
  if (IsJsIdentChar(ch)) {
    word += ch;
    // Judged again after each character: "return" turns it true at the final 'n', and "returned"
    // turns it false again.
    c.js_regex_ok = IsRegexKeyword(word);
    return;
  }
  word.clear();
  // White space ends the word but keeps js_regex_ok, so "return /x/" is a regular expression and
  // "a / b" a division.
  if (IsJsSpace(ch)) return;
  switch (ch) {
    case '"':
      c.js = JsState::kDqString;
      break;
    case '\'':
      c.js = JsState::kSqString;
      break;
    case '`':
      c.js = JsState::kTemplate;
      c.js_dollar = false;
      break;
    case '/':
      c.js = JsState::kSlash;
      break;
    case ')':
    case ']':
      c.js_regex_ok = false;
      break;
    default:
      c.js_regex_ok = true;
      break;
  }
}

void JsRegex(HtmlContext& c, char ch) {
  if (c.js_escape) {
    c.js_escape = false;
  } else if (ch == '\\') {
    c.js_escape = true;
  } else if (c.js_class) {
    // Inside [...] a '/' is an ordinary character, so /[/]/ ends at its last slash.
    c.js_class = ch != ']';
  } else if (ch == '[') {
    c.js_class = true;
  } else if (ch == '/') {
    c.js = JsState::kCode;
    c.js_regex_ok = false;
  } else if (ch == '\n' || ch == '\r') {
    c.js = JsState::kCode;
    c.js_regex_ok = true;
  }
}

void JsString(HtmlContext& c, char ch, char quote) {
  // The escape is tested first, so an escaped quote does not close the string and a backslash
  // before a newline continues it.
  if (c.js_escape) {
    c.js_escape = false;
  } else if (ch == '\\') {
    c.js_escape = true;
  } else if (ch == quote) {
    c.js = JsState::kCode;
    c.js_regex_ok = false;
  } else if (ch == '\n' || ch == '\r') {  // unterminated: the string ends here
    c.js = JsState::kCode;
    c.js_regex_ok = true;
  }
}

void JsTemplate(HtmlContext& c, char ch) {
  // Taken and cleared first, so '{' counts only directly after an unescaped '$'. "\${" stays
  // ordinary text.
  bool dollar = c.js_dollar;
  c.js_dollar = false;
  if (c.js_escape) {
    c.js_escape = false;
  } else if (ch == '\\') {
    c.js_escape = true;
  } else if (ch == '`') {
    c.js = JsState::kCode;
    c.js_regex_ok = false;
  } else if (ch == '{' && dollar) {
    c.js = JsState::kUnsupported;
  } else {
    c.js_dollar = ch == '$';
  }
}

}  // namespace

void StepJs(HtmlContext& c, char ch, std::string& word) {
  if (c.js != JsState::kCode) word.clear();
  switch (c.js) {
    case JsState::kCode:
      JsCode(c, ch, word);
      break;
    case JsState::kSlash:
      if (ch == '/') {
        c.js = JsState::kLineComment;
      } else if (ch == '*') {
        c.js = JsState::kBlockComment;
        c.js_star = false;
      } else if (c.js_regex_ok) {
        c.js = JsState::kRegex;
        // The character after the '/' already belongs to the expression and may be a '\' or '[',
        // so it is processed at once.
        JsRegex(c, ch);
      } else {  // a division
        c.js = JsState::kCode;
        // An operand must follow a division, so another '/' would start a regular expression until
        // the next character says otherwise.
        c.js_regex_ok = true;
        JsCode(c, ch, word);
      }
      break;
    case JsState::kDqString:
      JsString(c, ch, '"');
      break;
    case JsState::kSqString:
      JsString(c, ch, '\'');
      break;
    case JsState::kTemplate:
      JsTemplate(c, ch);
      break;
    case JsState::kLineComment:
      if (ch == '\n' || ch == '\r') c.js = JsState::kCode;
      break;
    case JsState::kBlockComment:
      if (c.js_star && ch == '/') c.js = JsState::kCode;
      c.js_star = ch == '*';
      break;
    case JsState::kRegex:
      JsRegex(c, ch);
      break;
    case JsState::kUnsupported:
      break;
  }
}

// A '/' at the start of a script can only begin a regular expression or a comment, hence
// js_regex_ok is true.
void ResetJs(HtmlContext& c) {
  c.js = JsState::kCode;
  c.js_regex_ok = true;
  c.js_escape = c.js_class = c.js_star = c.js_dollar = false;
}

}  // namespace lv::tmpl::internal
