// Where in an HTML document the literal text of a template has left us, and
// therefore how a value inserted there must be escaped. The parser advances
// an HtmlContext over every piece of literal text and asks EscapingAt() for
// each {{ }} output, so escaping is decided once, when the template compiles.
//
// The tracker follows the HTML tokenizer closely enough to know: text, tags,
// attribute names and values (and their quoting), comments, the raw text of
// <script> and <style>, and the RCDATA of <textarea> and <title>. Inside
// scripts and on* attributes it follows JavaScript strings, comments and
// regular expressions; inside URL attributes, which part of the URL comes
// next.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace lv::tmpl::internal {

enum class HtmlState : uint8_t {
  kText,
  kTagOpen,         // after "<"
  kEndTagOpen,      // after "</"
  kMarkupDecl,      // after "<!"
  kMarkupDeclDash,  // after "<!-"
  kComment,         // <!-- ... -->
  kBogusComment,    // <!DOCTYPE ...>, <? ...>
  kTagName,
  kTag,  // inside a tag, where an attribute name may start
  kAttrName,
  kAfterAttrName,
  kBeforeValue,  // after "name="
  kAttrValue,
  kScript,   // <script> body
  kStyle,    // <style> body
  kRcdata,   // <textarea>, <title>
  kRawText,  // <xmp>, <iframe>, <noembed>, <noframes>, <plaintext>
};

// kDateTime: the datetime attribute of <time>, <del> and <ins>.
enum class AttrKind : uint8_t { kPlain, kUrl, kJs, kCss, kDateTime, kForbidden };
enum class Quote : uint8_t { kNone, kDouble, kSingle };

// Which part of a URL attribute value comes next.
enum class UrlPart : uint8_t {
  kStart,        // nothing yet: an output here is a whole URL and its scheme is checked
  kMaybeScheme,  // something, but no ':', '/', '?' or '#' yet: a scheme may still form
  kPath,         // after the scheme or a '/'
  kQuery,        // after '?' or '#'
  kUnknown,      // branches of an if disagree
};

enum class JsState : uint8_t {
  kCode,
  kSlash,  // after a '/' in code: comment, regular expression or division
  kDqString,
  kSqString,
  kTemplate,  // `...`
  kLineComment,
  kBlockComment,
  kRegex,
  kUnsupported,  // after "${" in a template literal: not followed further
};

struct HtmlContext {
  HtmlState state = HtmlState::kText;
  AttrKind attr = AttrKind::kPlain;
  Quote quote = Quote::kNone;  // of the attribute value; kNone is unquoted
  UrlPart url = UrlPart::kStart;
  bool url_bad_scheme = false;  // the literal text spelled a scheme we do not allow
  bool url_dynamic = false;     // an output came before the scheme could be known
  JsState js = JsState::kCode;
  bool js_regex_ok = true;  // a '/' in code would start a regular expression
  bool js_escape = false;   // after a backslash in a JS string or regex
  bool js_class = false;    // inside [...] of a regex
  bool js_star = false;     // after '*' in a block comment
  bool js_dollar = false;   // after '$' in a template literal
  bool end_tag = false;     // the tag being read is an end tag
  uint8_t count = 0;        // dashes before a comment's '>' / chars of "</name" seen in raw text
  std::string tag;          // the element being opened (lower case)
  std::string buf;          // attribute name, or the literal URL text before its scheme ends

  bool operator==(const HtmlContext&) const = default;
};

// How an output is escaped; `attr` adds HTML attribute escaping where the
// kind's own encoding could leave a quote or '&'.
struct Escaping {
  enum class Kind : uint8_t {
    kHtml,        // text or quoted attribute value; trusted HTML passes
    kRcdata,      // <textarea>/<title>: always escaped
    kUrlStart,    // a whole URL: scheme checked, then normalised
    kUrlNoColon,  // URL text that might still form a scheme: normalised, ':' encoded
    kUrlPath,     // inside a URL before its query: normalised
    kUrlQuery,    // query or fragment: every reserved character encoded
    kJsValue,     // JavaScript code: the value as JSON
    kJsString,    // inside a JavaScript string or template literal
    kCss,         // <style> or style=: only plain CSS tokens
    kDateTime,    // datetime=: as kHtml, with fractions of a second cut to milliseconds
  };
  Kind kind = Kind::kHtml;
  bool attr = false;
  bool operator==(const Escaping&) const = default;
};

// Advances `ctx` over literal template text. Fails when the text would let
// an earlier output choose the URL scheme ("{{ x }}:alert(1)").
std::expected<void, std::string> Advance(HtmlContext& ctx, std::string_view text);

// The escaping for an output at `ctx`, or why no escaping is safe there
// ("inside an HTML comment").
std::expected<Escaping, std::string> EscapingAt(const HtmlContext& ctx);

// The context after an output at `ctx` (which EscapingAt accepted).
void AfterOutput(HtmlContext& ctx);

// Merges the context at the end of another branch of an if or for into
// `into`. False when the two cannot be reconciled.
bool Join(HtmlContext& into, const HtmlContext& other);

// "an HTML tag", "<script>", ... for error messages.
std::string_view Describe(const HtmlContext& ctx);

}  // namespace lv::tmpl::internal
