/*
 * Turns a Value into text that fits the place in the page where it lands. AppendEscaped switches
 * on the Escaping kind, gets the value's text, mostly through WithText, and hands it to the
 * escaper for HTML, URLs, script, CSS or date-times. A value at the start of a URL and a CSS value
 * are judged first by IsSafeUrl or IsSafeCss, and a refused one is replaced whole by a fixed
 * marker rather than repaired. The functions keep no state between calls and add to the end of
 * `out`.
 */
#include "tmpl/escape.h"

#include <array>

namespace lv::tmpl::internal {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";    // percent-encoding
constexpr char kJsHex[] = "0123456789abcdef";  // \u escapes, as JSON writers emit them

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void AppendPercent(unsigned char c, std::string* out) {
  out->push_back('%');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 15]);
}

// Appends s with the bytes for which `replace` returns a replacement
// swapped for it; copies unchanged runs in one go.
template <class Replace>
void AppendReplacing(std::string_view s, std::string* out, Replace replace) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t at = i;  // replace() may step i over a multi-byte sequence
    std::string_view rep = replace(s, i);
    // A null data pointer means "keep this byte"; it stays in the run that starts at `start`. An
    // empty but non-null view would drop the byte instead.
    if (rep.data() == nullptr) continue;
    out->append(s.data() + start, at - start);
    out->append(rep);
    // i is now on the last byte that was replaced, so the next unchanged run starts right after
    // it.
    start = i + 1;
  }
  out->append(s.data() + start, s.size() - start);
}

// U+2028 and U+2029 end lines in JavaScript; their UTF-8 starts at s[i].
std::string_view LineSeparatorAt(std::string_view s, size_t& i) {
  // A sequence cut off by the end of s fails the length test and is copied as it is.
  if (static_cast<unsigned char>(s[i]) == 0xE2 && i + 2 < s.size() &&
      static_cast<unsigned char>(s[i + 1]) == 0x80) {
    unsigned char last = static_cast<unsigned char>(s[i + 2]);
    if (last == 0xA8 || last == 0xA9) {
      // Leaves i on the third byte, so the caller's ++i steps past the whole sequence.
      i += 2;
      return last == 0xA8 ? "\\u2028" : "\\u2029";
    }
  }
  return {};
}

// Calls fn with the value's text; numbers and the like are formatted first.
template <class Fn>
void WithText(const Value& v, Fn fn) {
  if (v.is_text()) {
    fn(v.text());
    return;
  }
  // fn gets a view into tmp, which dies on return, so fn must not keep it.
  std::string tmp;
  v.AppendText(&tmp);
  fn(std::string_view(tmp));
}

void AppendJsValue(const Value& v, bool attr, std::string* out) {
  if (v.is_json_text()) {
    AppendJsSafe(v.text(), attr, out);
  } else if (v.is_text()) {
    // Inside an attribute a bare " could end the value. The HTML parser turns the entity back into
    // a quote before the script is read.
    std::string_view quote = attr ? "&#34;" : "\"";
    out->append(quote);
    AppendJsStringEscaped(v.text(), out);
    out->append(quote);
  } else if (v.is_number()) {
    size_t at = out->size();
    v.AppendJson(out);
    // "x-{{ n }}" with n = -1 must not read as x--1.
    if (out->size() > at && (*out)[at] == '-') out->insert(at, 1, ' ');
  } else {
    // Built apart from `out` so that AppendJsSafe rewrites this value's JSON and not what was
    // written earlier.
    std::string json;
    v.AppendJson(&json);
    AppendJsSafe(json, attr, out);
  }
}

}  // namespace

void AppendHtmlEscaped(std::string_view s, std::string* out) {
  // The hottest escaper: most text has nothing to escape, so find the next
  // special byte by table and copy the run before it at once.
  static constexpr auto kEntity = [] {
    std::array<std::string_view, 256> t{};
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['"'] = "&#34;";
    t['\''] = "&#39;";
    t[0] = "\xEF\xBF\xBD";  // U+FFFD, as the HTML parser reads a NUL
    return t;
  }();
  out->reserve(out->size() + s.size());
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    std::string_view rep = kEntity[static_cast<unsigned char>(s[i])];
    // Table entries not set above are empty and leave the byte in the current run. For "a<b", i =
    // 1 appends "a" and "&lt;", start becomes 2, and the append after the loop adds "b".
    if (rep.empty()) continue;
    out->append(s.data() + start, i - start);
    out->append(rep);
    start = i + 1;
  }
  out->append(s.data() + start, s.size() - start);
}

bool IsSafeUrl(std::string_view url) {
  size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  std::array<char, 16> scheme{};
  size_t len = 0;
  for (;; ++i) {
    if (i == url.size()) return true;  // no scheme
    char c = url[i];
    // Skipped without ending the scheme, so "java\tscript:" is compared as "javascript" and
    // refused.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') break;
    // A ':' after one of these cannot end a scheme, so "/a:b" counts as relative.
    if (c == '/' || c == '?' || c == '#') return true;  // relative
    if (len == scheme.size()) return false;             // longer than any scheme we allow
    scheme[len++] = Lower(c);
  }
  std::string_view name(scheme.data(), len);
  if (name == "http" || name == "https" || name == "mailto") return true;
  if (name != "data") return false;
  std::string media;
  // Twelve characters are enough: the longest type below has 10, and one more is needed for the
  // delimiter after it.
  for (++i; i < url.size() && media.size() < 12; ++i) {
    char c = url[i];
    if (c != '\t' && c != '\n' && c != '\r') media += Lower(c);
  }
  for (std::string_view type : {"image/png", "image/gif", "image/jpeg", "image/webp"}) {
    // Requiring ';' or ',' after the type keeps a longer name such as "image/pngx" from matching
    // by its prefix.
    if (media.starts_with(type) && media.size() > type.size() &&
        (media[type.size()] == ';' || media[type.size()] == ',')) {
      return true;
    }
  }
  return false;
}

void AppendUrlNormalized(std::string_view s, bool encode_colon, std::string* out) {
  static constexpr std::string_view kKeep = "-._~;/?:@=+$,!*()#[]";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Must come before the kKeep test, since kKeep contains ':' too.
    if (c == ':' && encode_colon) {
      AppendPercent(c, out);
    } else if (IsAlnum(c) || kKeep.find(static_cast<char>(c)) != std::string_view::npos) {
      out->push_back(static_cast<char>(c));
    } else if (c == '&') {
      out->append("&amp;");
    } else if (c == '\'') {
      out->append("&#39;");
    } else if (c == '%' && i + 2 < s.size() && IsHexDigit(s[i + 1]) && IsHexDigit(s[i + 2])) {
      // Keeps an existing escape from being encoded twice: "%2F" stays, its digits following as
      // plain characters, while the '%' that ends "100%" falls to the branch below and becomes
      // "%25".
      out->push_back('%');
    } else {
      AppendPercent(c, out);
    }
  }
}

void AppendUrlQueryEscaped(std::string_view s, std::string* out) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // '%' gets no exception here, unlike in AppendUrlNormalized: the value is taken as raw text,
    // so "%20" becomes "%2520" and decodes to the same three characters.
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out->push_back(ch);
    } else {
      AppendPercent(c, out);
    }
  }
}

void AppendJsStringEscaped(std::string_view s, std::string* out) {
  // Lives outside the lambda because the returned view points into it; AppendReplacing appends
  // that view before the next call overwrites the buffer.
  std::array<char, 7> buf{};
  AppendReplacing(s, out, [&buf](std::string_view str, size_t& i) -> std::string_view {
    unsigned char c = static_cast<unsigned char>(str[i]);
    switch (c) {
      case '\\':
        return "\\\\";
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      case '"':
      case '\'':
      case '`':
      case '$':
      case '<':
      case '>':
      case '&':
        break;
      case 0xE2:
        return LineSeparatorAt(str, i);
      default:
        if (c >= 0x20 && c != 0x7f) return {};
    }
    buf = {'\\', 'u', '0', '0', kJsHex[c >> 4], kJsHex[c & 15], 0};
    return std::string_view(buf.data(), 6);
  });
}

void AppendJsSafe(std::string_view json, bool attr, std::string* out) {
  AppendReplacing(json, out, [attr](std::string_view str, size_t& i) -> std::string_view {
    switch (static_cast<unsigned char>(str[i])) {
      case '<':
        return "\\u003c";
      case '>':
        return "\\u003e";
      case '&':
        return "\\u0026";
      case '"':
        // Without `attr` the null view keeps the quote, which is part of the JSON syntax.
        return attr ? "&#34;" : std::string_view();
      case '\'':
        return attr ? "&#39;" : std::string_view();
      case 0xE2:
        return LineSeparatorAt(str, i);
      default:
        return {};
    }
  });
}

bool IsSafeCss(std::string_view s) {
  int depth = 0;
  size_t word_start = 0;  // where the identifier before a '(' starts
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Characters of a word leave word_start alone; the others that are accepted move it past
    // themselves at the end of the loop body.
    if (IsAlnum(c) || c == '-' || c == '_' || c >= 0x80) continue;
    if (c == '(') {
      std::string name;
      // For "rgb(1, 2)" this is s[0..3), "rgb". With a space before the '(' the name is empty and
      // the value is refused, as is a bare '('.
      for (char w : s.substr(word_start, i - word_start)) name += Lower(w);
      if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla" && name != "var") {
        return false;
      }
      ++depth;
    } else if (c == ')') {
      // Tests the depth before lowering it, so a ')' with no open parenthesis is refused.
      if (depth-- == 0) return false;
    } else if (c != ' ' && c != '#' && c != '.' && c != '%' && c != ',') {
      return false;
    }
    word_start = i + 1;
  }
  // An unclosed "rgb(1" would swallow the CSS that follows the value, so it is refused too.
  return depth == 0;
}

void AppendDateTimeEscaped(std::string_view s, std::string* out) {
  // The bounds check also ends the digit scan below when the fraction reaches the end of s.
  auto digit = [&s](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  size_t copied = 0;
  for (size_t dot = s.find('.'); dot != std::string_view::npos; dot = s.find('.', dot + 1)) {
    // "hh:mm:ss" before the dot
    if (dot < 8 || s[dot - 3] != ':' || s[dot - 6] != ':' || !digit(dot - 1) || !digit(dot - 2) ||
        !digit(dot - 4) || !digit(dot - 5) || !digit(dot - 7) || !digit(dot - 8)) {
      continue;
    }
    size_t end = dot + 1;
    while (digit(end)) ++end;
    if (end - dot - 1 <= 3) continue;
    // Cuts, without rounding, after the dot and three digits. In "2024-01-02T03:04:05.123456Z" dot
    // is 19 and end is 26: 23 characters are written, up to ".123", and copying resumes at the
    // "Z".
    AppendHtmlEscaped(s.substr(copied, dot + 4 - copied), out);
    copied = end;
    dot = end - 1;
  }
  AppendHtmlEscaped(s.substr(copied), out);
}

void AppendEscaped(const Value& v, Escaping how, std::string* out) {
  using K = Escaping::Kind;
  const bool trusted = v.is_safe_html();
  switch (how.kind) {
    case K::kHtml:
      if (trusted) {
        out->append(v.text());
      } else if (v.is_number() || v.type() == Value::Type::kBool) {
        v.AppendText(out);  // nothing to escape in digits and true/false
      } else {
        WithText(v, [out](std::string_view s) { AppendHtmlEscaped(s, out); });
      }
      return;
    case K::kRcdata:
      // Ignores `trusted`: a textarea or title shows markup as text, and a closing tag inside the
      // value would end the element.
      WithText(v, [out](std::string_view s) { AppendHtmlEscaped(s, out); });
      return;
    case K::kUrlStart:
    case K::kUrlNoColon:
    case K::kUrlPath:
    case K::kUrlQuery:
      if (trusted) {
        out->append(v.text());
        return;
      }
      WithText(v, [out, kind = how.kind](std::string_view s) {
        if (kind == K::kUrlQuery) {
          AppendUrlQueryEscaped(s, out);
        } else if (kind == K::kUrlStart && !IsSafeUrl(s)) {
          out->append(kBlockedUrl);
        } else {
          AppendUrlNormalized(s, kind == K::kUrlNoColon, out);
        }
      });
      return;
    case K::kJsValue:
      AppendJsValue(v, how.attr, out);
      return;
    case K::kJsString:
      WithText(v, [out](std::string_view s) { AppendJsStringEscaped(s, out); });
      return;
    case K::kCss:
      WithText(v, [out](std::string_view s) { out->append(IsSafeCss(s) ? s : kBlockedCss); });
      return;
    case K::kDateTime:
      if (trusted) {
        out->append(v.text());
        return;
      }
      WithText(v, [out](std::string_view s) { AppendDateTimeEscaped(s, out); });
      return;
  }
}

}  // namespace lv::tmpl::internal
