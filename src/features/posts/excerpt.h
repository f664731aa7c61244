// The plain-text summary of a Markdown post body, stored with the post and
// shown in lists.
#pragma once

#include <string>
#include <string_view>

namespace lv::posts {

// Longest excerpt in code points before "..." is appended.
inline constexpr std::size_t kExcerptMaxChars = 300;

// The text of a Markdown body without its marks, whole (see MakeExcerpt).
std::string PlainText(std::string_view markdown);

// Strips Markdown marks line by line (code fences closed on the same line,
// inline code, images, link targets (the link text stays), heading, quote,
// bullet and numbered-item marks, emphasis marks, rule lines), trims every
// line, drops empty lines and joins the rest with one space. A result longer
// than kExcerptMaxChars code points is cut to that many and "..." appended.
// Because the work is per line, a fence spread over several lines stays as
// text, and underscores inside words are removed with the emphasis marks.
// Thread-safe; the patterns are compiled once.
std::string MakeExcerpt(std::string_view markdown);

}  // namespace lv::posts
