// The shortcode types that post bodies may embed as "[vexa:type:params]".
// The pattern that finds shortcodes, and their rendering, belong to the
// shortcode processor; the model holds the list of known types and the
// records the processor returns.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lv::model {

inline constexpr char kShortcodeEvent[] = "event";
inline constexpr char kShortcodeGame[] = "game";
inline constexpr char kShortcodePoll[] = "poll";
inline constexpr char kShortcodeResource[] = "resource";

// The known types, in this order.
inline constexpr std::array<std::string_view, 4> ShortcodeTypes = {
    kShortcodeEvent, kShortcodeGame, kShortcodePoll, kShortcodeResource};

// One shortcode found in a body and replaced by its placeholder.
struct Shortcode {
  std::string raw;     // the whole matched text, "[vexa:poll:42]"
  std::string type;    // one of ShortcodeTypes
  std::string params;  // the text after the second ":", white space trimmed
};

// A body with its shortcodes replaced, and the shortcodes replaced, in
// order of appearance. Unknown or empty shortcodes stay as written and are
// not listed.
struct ShortcodeResult {
  std::string processed_body;
  std::vector<Shortcode> shortcodes;
};

}  // namespace lv::model
