// The escapers behind contextual auto-escaping. Each appends to `out`.
#pragma once

#include <string>
#include <string_view>

#include "tmpl/html_context.h"
#include "tmpl/value.h"

namespace lv::tmpl::internal {

// What a refused URL becomes: inert wherever a URL is followed.
inline constexpr std::string_view kBlockedUrl = "about:invalid#lv-blocked";
// What a refused CSS value becomes: an identifier no property accepts.
inline constexpr std::string_view kBlockedCss = "lv-blocked";

// & < > " ' as entities.
void AppendHtmlEscaped(std::string_view s, std::string* out);

// True when `url` has no scheme (a relative URL) or one of http, https,
// mailto, or is a data: URL of a PNG, GIF, JPEG or WebP image. Leading
// spaces and controls, and tabs and newlines anywhere, are ignored as
// browsers ignore them; case does not matter.
bool IsSafeUrl(std::string_view url);

// HTML-escaped like AppendHtmlEscaped, with every fraction of a second
// ("hh:mm:ss." and digits) cut to its first three digits: HTML's date and
// time strings allow no more, while the RFC 3339 text of page data carries
// the database's microseconds. Other text passes as it is.
void AppendDateTimeEscaped(std::string_view s, std::string* out);

// Percent-encodes what may not appear in a URL (spaces, quotes, < >,
// controls, non-ASCII bytes, a '%' not starting %XX), keeping reserved
// characters; ':' too when `encode_colon`. Escapes & and ' for an attribute.
void AppendUrlNormalized(std::string_view s, bool encode_colon, std::string* out);

// Percent-encodes everything but A-Z a-z 0-9 - . _ ~ (a query value).
void AppendUrlQueryEscaped(std::string_view s, std::string* out);

// Contents of a JavaScript string literal (any quote, or a template
// literal): quotes, backslash, `, $, < > &, controls and U+2028/U+2029
// become escapes, so the text can neither end the literal nor the <script>.
void AppendJsStringEscaped(std::string_view s, std::string* out);

// JSON text made safe inside <script>: < > & and U+2028/U+2029 become \u
// escapes (they can only occur inside JSON strings); with `attr` the quotes
// become entities too.
void AppendJsSafe(std::string_view json, bool attr, std::string* out);

// True when `s` holds only plain CSS tokens: letters (any script), digits,
// spaces, # . % - _ , and the parentheses of rgb()/rgba()/hsl()/hsla()/var().
bool IsSafeCss(std::string_view s);

// Appends `v` escaped as `how` says.
void AppendEscaped(const Value& v, Escaping how, std::string* out);

}  // namespace lv::tmpl::internal
