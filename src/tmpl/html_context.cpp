/*
 * Follows the literal text of a template through the HTML, script and URL syntax it opens, to tell
 * which escaping an output needs at each point. Advance feeds text into an HtmlContext one
 * character at a time, EscapingAt reads that context to choose an Escaping or refuse the place,
 * and AfterOutput records that a value was inserted there. Join merges the contexts of two
 * branches, and Describe names a context in words. All state between calls lives in HtmlContext,
 * so literals and outputs must be passed in template order. The buf field is shared: it holds the
 * attribute name first and then the possible URL scheme.
 */
#include "tmpl/html_context.h"

#include <array>
#include <utility>

#include "tmpl/js_context.h"

namespace lv::tmpl::internal {
namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How the value of an attribute is interpreted, from its (lower-case) name.
// Like the browser-independent rules of Go's html/template: a "data-" or
// namespace prefix is ignored, on* is script, and names that mention a URL
// are URLs. srcset (a URL list) and srcdoc (a document) take no outputs.
AttrKind KindOfAttr(std::string_view name) {
  // Compared before the prefix is cut, so "data-datetime" is plain.
  if (name == "datetime") return AttrKind::kDateTime;
  if (name.starts_with("data-")) {
    // The rest is judged as if it stood alone: "data-href" is a URL and "data-onclick" is script.
    // The branch below does the same for "xlink:href".
    name.remove_prefix(5);
  } else if (size_t colon = name.find(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) == "xmlns") return AttrKind::kUrl;
    name.remove_prefix(colon + 1);
  }
  if (name.starts_with("on")) return AttrKind::kJs;
  if (name == "style") return AttrKind::kCss;
  // Must precede the search for "src" below, which would make both names ordinary URLs.
  if (name == "srcset" || name == "srcdoc") return AttrKind::kForbidden;
  static constexpr std::array<std::string_view, 17> kUrlAttrs = {
      "href", "src",        "action",   "formaction", "poster",   "cite",
      "data", "background", "longdesc", "usemap",     "codebase", "classid",
      "icon", "manifest",   "profile",  "ping",       "archive"};
  for (std::string_view a : kUrlAttrs) {
    if (name == a) return AttrKind::kUrl;
  }
  for (std::string_view part : {"src", "uri", "url"}) {
    if (name.find(part) != std::string_view::npos) return AttrKind::kUrl;
  }
  return AttrKind::kPlain;
}

// The character an HTML character reference at the start of `s` stands for
// ('x' for any non-ASCII character) and its length; length 0 when `s` does
// not start with a reference. Only what the URL and script trackers need.
std::pair<char, size_t> DecodeReference(std::string_view s) {
  if (s.size() < 3 || s[0] != '&') return {'&', 0};
  if (s[1] == '#') {
    bool hex = s.size() > 2 && (s[2] == 'x' || s[2] == 'X');
    size_t i = hex ? 3 : 2;
    uint32_t cp = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
      char c = Lower(s[i]);
      int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      // Stops growing once past the last code point, so a long run of digits cannot overflow cp.
      // The digits are still counted as part of the reference.
      if (cp < 0x110000) cp = cp * (hex ? 16 : 10) + d;
    }
    if (digits == 0) return {'&', 0};
    if (i < s.size() && s[i] == ';') ++i;
    // "&#x3a;" gives cp = 58 and returns ':' with length 6; "&#58" without the semicolon gives ':'
    // with length 4.
    return {cp < 0x80 && cp > 0 ? static_cast<char>(cp) : 'x', i};
  }
  // The forms with a semicolon come before the bare ones, so that "&amp;" matches "amp;" with
  // length 5 and leaves no stray ';' to be read as text.
  static constexpr std::array<std::pair<std::string_view, char>, 21> kNamed = {{
      {"amp;", '&'},      {"lt;", '<'},     {"gt;", '>'},    {"quot;", '"'},  {"apos;", '\''},
      {"colon;", ':'},    {"sol;", '/'},    {"bsol;", '\\'}, {"quest;", '?'}, {"num;", '#'},
      {"lpar;", '('},     {"rpar;", ')'},   {"semi;", ';'},  {"grave;", '`'}, {"Tab;", '\t'},
      {"NewLine;", '\n'}, {"equals;", '='}, {"amp", '&'},    {"lt", '<'},     {"gt", '>'},
      {"quot", '"'},
  }};
  for (const auto& [name, c] : kNamed) {
    if (s.substr(1).starts_with(name)) return {c, 1 + name.size()};
  }
  return {'&', 0};
}

// Forgets the attribute just read, including its script state. It also empties buf, so whatever is
// needed from the name must be taken first.
void ResetAttr(HtmlContext& c) {
  c.attr = AttrKind::kPlain;
  c.quote = Quote::kNone;
  c.url = UrlPart::kStart;
  c.url_bad_scheme = c.url_dynamic = false;
  c.buf.clear();
  ResetJs(c);
}

// At the '>' that ends a tag.
void FinishTag(HtmlContext& c) {
  ResetAttr(c);
  c.count = 0;
  // An end tag opens no element, so "</script>" leads back to text and not into a script.
  if (c.end_tag) {
    c.end_tag = false;
    c.tag.clear();
    c.state = HtmlState::kText;
    return;
  }
  // A '/' before the '>' has no effect here: "<script/>" still enters the script state, as in HTML
  // parsing.
  const std::string& t = c.tag;
  if (t == "script") {
    c.state = HtmlState::kScript;
  } else if (t == "style") {
    c.state = HtmlState::kStyle;
  } else if (t == "textarea" || t == "title") {
    c.state = HtmlState::kRcdata;
  } else if (t == "xmp" || t == "iframe" || t == "noembed" || t == "noframes" || t == "plaintext") {
    c.state = HtmlState::kRawText;
  } else {
    c.state = HtmlState::kText;
    // The name is kept just for the raw states above, where RawTextEnds compares it with the
    // closing tag.
    c.tag.clear();
  }
}

void StartValue(HtmlContext& c, Quote quote) {
  // Read before ResetAttr, which clears the name in buf; from here on buf collects the start of a
  // URL.
  AttrKind kind = KindOfAttr(c.buf);
  ResetAttr(c);
  c.state = HtmlState::kAttrValue;
  c.attr = kind;
  c.quote = quote;
}

// Follows "</tag" in raw text; true when `ch` completes the end tag's name.
bool RawTextEnds(HtmlContext& c, char ch) {
  // count is the progress through "</tag": 0 for nothing, 1 after '<', 2 after "</", then one more
  // for each matched letter. In a style element "</style" brings it to 7.
  if (c.count == 0) {
    c.count = ch == '<' ? 1 : 0;
    return false;
  }
  if (c.count == 1) {
    c.count = ch == '/' ? 2 : ch == '<' ? 1 : 0;
    return false;
  }
  size_t matched = c.count - 2u;
  if (matched < c.tag.size()) {
    if (Lower(ch) == c.tag[matched]) {
      ++c.count;
    } else {
      // A '<' that breaks off one attempt may itself begin the closing tag, so it counts as 1
      // instead of being dropped.
      c.count = ch == '<' ? 1 : 0;
    }
    return false;
  }
  // The name must be followed by a delimiter: "</styles" does not close a style element. The
  // caller reads the delimiter again as part of the tag.
  if (IsHtmlSpace(ch) || ch == '/' || ch == '>') return true;
  c.count = ch == '<' ? 1 : 0;
  return false;
}

bool IsAllowedScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A literal character of a URL attribute value.
std::expected<void, std::string> StepUrl(HtmlContext& c, char ch) {
  switch (c.url) {
    case UrlPart::kStart:
      if (IsHtmlSpace(ch)) return {};
      [[fallthrough]];
    case UrlPart::kMaybeScheme:
      if (ch == '/') {
        c.url = UrlPart::kPath;
      } else if (ch == '?' || ch == '#') {
        c.url = UrlPart::kQuery;
      } else if (ch == ':') {
        // url_dynamic means an output came before this ':', so the text in buf is not the whole
        // scheme.
        if (c.url_dynamic) {
          return std::unexpected(
              "a ':' after an inserted value at the start of a URL would let the value "
              "choose the URL scheme");
        }
        // "https:" finds "https" in buf and is accepted. A bad scheme is merely recorded: the
        // literal itself is allowed, and UrlEscaping refuses a later output in that URL.
        c.url_bad_scheme = !IsAllowedScheme(c.buf);
        c.url = UrlPart::kPath;
      } else {
        c.url = UrlPart::kMaybeScheme;
        // The cap of 16 loses nothing, as a cut-off name is longer than the allowed schemes and
        // cannot equal one.
        if (c.buf.size() < 16) c.buf += Lower(ch);
        return {};
      }
      c.buf.clear();
      return {};
    case UrlPart::kPath:
      if (ch == '?' || ch == '#') c.url = UrlPart::kQuery;
      return {};
    case UrlPart::kQuery:
      return {};
    case UrlPart::kUnknown:
      if (ch == '?' || ch == '#') {
        // A '/' does not settle kUnknown, so a ':' further along still counts as a possible scheme
        // end.
        c.url = UrlPart::kQuery;
      } else if (ch == ':') {
        if (c.url_dynamic) {
          return std::unexpected("a ':' in a URL whose start depends on an earlier branch");
        }
        c.url_bad_scheme = true;
      }
      return {};
  }
  return {};
}

// One character of an attribute value that is not its closing quote.
std::expected<void, std::string> StepAttrValue(HtmlContext& c, char ch, std::string& word) {
  // Plain, CSS and date-time values need no tracking: their escaping is the same at every
  // position.
  if (c.attr == AttrKind::kUrl) return StepUrl(c, ch);
  if (c.attr == AttrKind::kJs) StepJs(c, ch, word);
  return {};
}

}  // namespace

std::expected<void, std::string> Advance(HtmlContext& c, std::string_view text) {
  // Local to this call, so an identifier is not carried from one piece of text to the next.
  std::string word;  // the JavaScript identifier being read
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    // A case that clears this has changed the state and wants the same character read again there;
    // without the state change the loop would not advance.
    bool consumed = true;
    switch (c.state) {
      case HtmlState::kText:
        if (ch == '<') c.state = HtmlState::kTagOpen;
        break;
      case HtmlState::kTagOpen:
        if (IsAlpha(ch)) {
          c.state = HtmlState::kTagName;
          c.end_tag = false;
          c.tag.assign(1, Lower(ch));
        } else if (ch == '/') {
          c.state = HtmlState::kEndTagOpen;
        } else if (ch == '!') {
          c.state = HtmlState::kMarkupDecl;
        } else if (ch == '?') {
          c.state = HtmlState::kBogusComment;
        } else {
          c.state = HtmlState::kText;
          // In "<<b" the second '<' is read again as text and opens the tag.
          consumed = false;
        }
        break;
      case HtmlState::kEndTagOpen:
        if (IsAlpha(ch)) {
          c.state = HtmlState::kTagName;
          c.end_tag = true;
          c.tag.assign(1, Lower(ch));
        } else {
          c.state = ch == '>' ? HtmlState::kText : HtmlState::kBogusComment;
        }
        break;
      case HtmlState::kMarkupDecl:
        c.state = ch == '-' ? HtmlState::kMarkupDeclDash : HtmlState::kBogusComment;
        // "<!doctype html>" is followed as a bogus comment up to its '>'. The character is read
        // again because in "<!>" it is that '>'.
        consumed = ch == '-';
        break;
      case HtmlState::kMarkupDeclDash:
        if (ch == '-') {
          c.state = HtmlState::kComment;
          c.count = 0;
        } else {
          c.state = HtmlState::kBogusComment;
          consumed = false;
        }
        break;
      case HtmlState::kComment:
        // Ends at "-->" or "--!>"; count: 1 '-', 2 "--", 3 "--!".
        if (ch == '>' && c.count >= 2) {
          c.state = HtmlState::kText;
          c.count = 0;
        } else if (ch == '-') {
          // More dashes after "--" keep the count at 2, so "--->" ends the comment as well. A dash
          // after "--!" starts over at 1.
          c.count = c.count == 1 || c.count == 2 ? 2 : 1;
        } else {
          c.count = ch == '!' && c.count == 2 ? 3 : 0;
        }
        break;
      case HtmlState::kBogusComment:
        if (ch == '>') c.state = HtmlState::kText;
        break;
      case HtmlState::kTagName:
        if (IsHtmlSpace(ch) || ch == '/') {
          c.state = HtmlState::kTag;
        } else if (ch == '>') {
          // Names are cut at 32 characters, which cannot turn one into a name FinishTag looks for,
          // since those are much shorter.
          FinishTag(c);
        } else if (c.tag.size() < 32) {
          c.tag += Lower(ch);
        }
        break;
      case HtmlState::kTag:
      case HtmlState::kAfterAttrName:
        if (ch == '>') {
          FinishTag(c);
        } else if (ch == '/') {
          c.state = HtmlState::kTag;
        } else if (ch == '=' && c.state == HtmlState::kAfterAttrName) {
          // Only after a name does '=' introduce a value; directly in kTag it falls through and
          // starts an attribute name.
          c.state = HtmlState::kBeforeValue;
        } else if (!IsHtmlSpace(ch)) {
          c.state = HtmlState::kAttrName;
          c.buf.assign(1, Lower(ch));
        }
        break;
      case HtmlState::kAttrName:
        if (IsHtmlSpace(ch)) {
          c.state = HtmlState::kAfterAttrName;
        } else if (ch == '/') {
          c.state = HtmlState::kTag;
        } else if (ch == '=') {
          c.state = HtmlState::kBeforeValue;
        } else if (ch == '>') {
          FinishTag(c);
        } else if (c.buf.size() < 64) {
          c.buf += Lower(ch);
        }
        break;
      case HtmlState::kBeforeValue:
        if (ch == '"' || ch == '\'') {
          StartValue(c, ch == '"' ? Quote::kDouble : Quote::kSingle);
        } else if (ch == '>') {
          FinishTag(c);
        } else if (!IsHtmlSpace(ch)) {
          StartValue(c, Quote::kNone);
          // The character already belongs to the value: in href=/a the '/' has to reach StepUrl.
          consumed = false;
        }
        break;
      case HtmlState::kAttrValue: {
        // Tested on the raw character, before references are decoded: "&#34;" does not close the
        // attribute, though it does reach StepJs as a quote.
        bool closes = c.quote == Quote::kDouble   ? ch == '"'
                      : c.quote == Quote::kSingle ? ch == '\''
                                                  : IsHtmlSpace(ch) || ch == '>';
        if (closes) {
          ResetAttr(c);
          c.state = HtmlState::kTag;
          // A '>' that ends an unquoted value also ends the tag, so kTag must see it.
          consumed = ch != '>';
          break;
        }
        char decoded = ch;
        if (ch == '&' && c.attr != AttrKind::kPlain) {
          auto [value, length] = DecodeReference(text.substr(i));
          if (length > 0) {
            decoded = value;
            // Goes to the last character of the reference; the ++i at the end of the loop passes
            // it.
            i += length - 1;
          }
        }
        if (auto r = StepAttrValue(c, decoded, word); !r) return r;
        break;
      }
      case HtmlState::kScript:
        // Checked ahead of the script state because "</script>" ends the element even inside a
        // string or comment, as HTML parsing has it.
        if (RawTextEnds(c, ch)) {
          c.state = HtmlState::kTag;
          c.end_tag = true;
          c.count = 0;
          // StepJs was given "</script" as code before the end was certain; this discards what it
          // made of it.
          ResetJs(c);
          consumed = false;
        } else {
          StepJs(c, ch, word);
        }
        break;
      case HtmlState::kStyle:
      case HtmlState::kRcdata:
      case HtmlState::kRawText:
        if (RawTextEnds(c, ch)) {
          c.state = HtmlState::kTag;
          c.end_tag = true;
          c.count = 0;
          consumed = false;
        }
        break;
    }
    if (consumed) ++i;
  }
  return {};
}

namespace {

std::expected<Escaping, std::string> JsEscaping(const HtmlContext& c, bool attr) {
  switch (c.js) {
    case JsState::kCode:
      return Escaping{Escaping::Kind::kJsValue, attr};
    case JsState::kSlash:
      // When no regex can start here the '/' is a division, and a value may follow as its
      // right-hand side.
      if (!c.js_regex_ok) return Escaping{Escaping::Kind::kJsValue, attr};
      return std::unexpected("where a JavaScript regular expression may start");
    case JsState::kDqString:
    case JsState::kSqString:
    case JsState::kTemplate:
      return Escaping{Escaping::Kind::kJsString, attr};
    case JsState::kLineComment:
    case JsState::kBlockComment:
      return std::unexpected("inside a JavaScript comment");
    case JsState::kRegex:
      return std::unexpected("inside a JavaScript regular expression");
    case JsState::kUnsupported:
      return std::unexpected("after ${ in a JavaScript template literal");
  }
  return std::unexpected("in unknown JavaScript");
}

std::expected<Escaping, std::string> UrlEscaping(const HtmlContext& c) {
  // Comes before the choice by position, because no escaping of the inserted part changes the
  // scheme already written.
  if (c.url_bad_scheme) {
    return std::unexpected("in a URL whose scheme is not http, https or mailto");
  }
  switch (c.url) {
    case UrlPart::kStart:
      return Escaping{Escaping::Kind::kUrlStart, true};
    case UrlPart::kMaybeScheme:
      // With "java" written and "script:x" inserted, the ':' becomes "%3A", so the two parts do
      // not form a scheme.
      return Escaping{Escaping::Kind::kUrlNoColon, true};
    case UrlPart::kPath:
      return Escaping{Escaping::Kind::kUrlPath, true};
    case UrlPart::kQuery:
    // An unknown position gets the strictest URL encoding, which keeps the value from adding a
    // '/', '?' or ':' of its own.
    case UrlPart::kUnknown:
      return Escaping{Escaping::Kind::kUrlQuery, true};
  }
  return std::unexpected("in an unknown part of a URL");
}

}  // namespace

std::expected<Escaping, std::string> EscapingAt(const HtmlContext& c) {
  switch (c.state) {
    case HtmlState::kText:
      return Escaping{Escaping::Kind::kHtml, false};
    case HtmlState::kRcdata:
    case HtmlState::kScript:
    case HtmlState::kStyle:
      // A value here could complete or break up a closing tag. In a script, an output right after
      // "a <" is refused, while a space after the '<' sets count back to 0 and allows it.
      if (c.count > 0) return std::unexpected("inside what may be a closing tag");
      if (c.state == HtmlState::kRcdata) return Escaping{Escaping::Kind::kRcdata, false};
      if (c.state == HtmlState::kStyle) return Escaping{Escaping::Kind::kCss, false};
      return JsEscaping(c, false);
    case HtmlState::kRawText:
      return std::unexpected("inside <" + c.tag + ">");
    case HtmlState::kAttrValue:
      // A space in the value would end an unquoted attribute and start a new one, so the quotes
      // are required. kBeforeValue below is the same case with no character of the value read yet.
      if (c.quote == Quote::kNone) {
        return std::unexpected("in an unquoted attribute value (quote the attribute)");
      }
      switch (c.attr) {
        case AttrKind::kPlain:
          return Escaping{Escaping::Kind::kHtml, true};
        case AttrKind::kUrl:
          return UrlEscaping(c);
        case AttrKind::kJs:
          return JsEscaping(c, true);
        case AttrKind::kCss:
          return Escaping{Escaping::Kind::kCss, true};
        case AttrKind::kDateTime:
          return Escaping{Escaping::Kind::kDateTime, true};
        case AttrKind::kForbidden:
          return std::unexpected("in a srcset or srcdoc attribute");
      }
      break;
    case HtmlState::kBeforeValue:
      return std::unexpected("as an unquoted attribute value (quote the attribute)");
    case HtmlState::kTagOpen:
    case HtmlState::kEndTagOpen:
    case HtmlState::kTagName:
      return std::unexpected("in a tag name");
    case HtmlState::kTag:
    case HtmlState::kAfterAttrName:
    case HtmlState::kAttrName:
      return std::unexpected("in an attribute name");
    case HtmlState::kMarkupDecl:
    case HtmlState::kMarkupDeclDash:
    case HtmlState::kComment:
    case HtmlState::kBogusComment:
      return std::unexpected("inside an HTML comment");
  }
  return std::unexpected("in an unknown context");
}

// Call it after EscapingAt has accepted the place. States not handled here stay as they are: an
// output in a string, for example, leaves the context inside that string.
void AfterOutput(HtmlContext& c) {
  bool in_js = c.state == HtmlState::kScript ||
               (c.state == HtmlState::kAttrValue && c.attr == AttrKind::kJs);
  if (in_js && (c.js == JsState::kCode || c.js == JsState::kSlash)) {
    c.js = JsState::kCode;
    // The inserted value is an operand, so a '/' after it divides and does not start a regex.
    c.js_regex_ok = false;
  }
  if (c.state == HtmlState::kAttrValue && c.attr == AttrKind::kUrl &&
      (c.url == UrlPart::kStart || c.url == UrlPart::kMaybeScheme)) {
    // The value may be the beginning of a scheme. A following output gets its ':' encoded, and a
    // literal ':' is an error in StepUrl, until a '/', '?' or '#' settles the position.
    c.url = UrlPart::kMaybeScheme;
    c.url_dynamic = true;
  }
}

bool Join(HtmlContext& into, const HtmlContext& other) {
  if (into == other) return true;
  // Works on copies so that `into` is unchanged when the contexts do not fit together.
  HtmlContext a = into;
  HtmlContext b = other;
  // Whether a later '/' would start a regex: assume it might.
  a.js_regex_ok = b.js_regex_ok = a.js_regex_ok || b.js_regex_ok;
  bool url_differs = a.state == HtmlState::kAttrValue && a.attr == AttrKind::kUrl &&
                     (a.url != b.url || a.buf != b.buf);
  // With one branch ending after "/a" (kPath) and the other after "/a?q=" (kQuery), both become
  // kUnknown. The flags are or-ed, so a bad scheme or an inserted start in either branch is
  // remembered.
  if (url_differs) {
    // Outputs after disagreeing branches are query-escaped, which is safe
    // wherever they land; a later ':' is suspect.
    a.url = b.url = UrlPart::kUnknown;
    a.buf.clear();
    b.buf.clear();
    a.url_bad_scheme = b.url_bad_scheme = a.url_bad_scheme || b.url_bad_scheme;
    a.url_dynamic = b.url_dynamic = a.url_dynamic || b.url_dynamic;
  }
  // Other differences, such as one branch leaving a tag or a quote open, cannot be reconciled.
  if (a != b) return false;
  into = std::move(a);
  return true;
}

namespace {

// `code` is the caller's phrase for plain code, which lets a script element and an event handler
// share the rest of the wording.
std::string_view DescribeJs(const HtmlContext& c, std::string_view code) {
  switch (c.js) {
    case JsState::kCode:
    case JsState::kSlash:
      return code;
    case JsState::kDqString:
    case JsState::kSqString:
      return "a JavaScript string";
    case JsState::kTemplate:
    case JsState::kUnsupported:
      return "a JavaScript template literal";
    case JsState::kLineComment:
    case JsState::kBlockComment:
      return "a JavaScript comment";
    case JsState::kRegex:
      return "a JavaScript regular expression";
  }
  return code;
}

std::string_view DescribeUrl(const HtmlContext& c) {
  switch (c.url) {
    case UrlPart::kStart:
      return "the start of a URL";
    case UrlPart::kPath:
      return "a URL path";
    case UrlPart::kQuery:
      return "a URL query";
    // kMaybeScheme and kUnknown have no clear position, so the wording stays general.
    default:
      return "a URL";
  }
}

}  // namespace

// The views refer to string literals and not to c, so they outlive it. Different contexts may
// share a description, so equal text does not mean that Join would succeed.
std::string_view Describe(const HtmlContext& c) {
  switch (c.state) {
    case HtmlState::kText:
      return "HTML text";
    case HtmlState::kAttrValue:
      if (c.attr == AttrKind::kJs) return DescribeJs(c, "an event handler attribute");
      if (c.attr == AttrKind::kUrl) return DescribeUrl(c);
      return "an attribute value";
    case HtmlState::kMarkupDecl:
    case HtmlState::kMarkupDeclDash:
    case HtmlState::kComment:
    case HtmlState::kBogusComment:
      return "an HTML comment";
    case HtmlState::kScript:
      return DescribeJs(c, "<script>");
    case HtmlState::kStyle:
      return "<style>";
    case HtmlState::kRcdata:
    case HtmlState::kRawText:
      return "a <textarea>, <title> or raw text element";
    default:
      return "an HTML tag";
  }
}

}  // namespace lv::tmpl::internal
