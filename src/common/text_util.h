// Small UTF-8 text helpers shared by the content services (excerpts,
// shortcodes, tags). Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lv::common {

// `text` without leading and trailing Unicode white space (ASCII spaces and
// controls \t \n \v \f \r, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and the ideographic space U+3000 that Chinese input
// methods type). The view points into `text`.
std::string_view TrimSpace(std::string_view text);

// `text` without the bytes that do not belong to a well-formed UTF-8
// sequence.
std::string DropInvalidUTF8(std::string_view text);

// Number of code points in `text`; a byte that does not start a valid
// sequence counts as one.
std::size_t CodePointCount(std::string_view text);

// The first `n` code points of `text` (all of it when shorter); never cuts
// a sequence in half.
std::string_view CodePointPrefix(std::string_view text, std::size_t n);

}  // namespace lv::common
