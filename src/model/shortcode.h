// The shortcode types that post bodies may embed as "[vexa:type:params]".
// The pattern that finds shortcodes, and their rendering, belong to the
// shortcode processor; the model holds only the list of known types.
#pragma once

#include <array>
#include <string_view>

namespace lv::model {

inline constexpr char kShortcodeEvent[] = "event";
inline constexpr char kShortcodeGame[] = "game";
inline constexpr char kShortcodePoll[] = "poll";
inline constexpr char kShortcodeResource[] = "resource";

// The known types, in this order.
inline constexpr std::array<std::string_view, 4> ShortcodeTypes = {
    kShortcodeEvent, kShortcodeGame, kShortcodePoll, kShortcodeResource};

}  // namespace lv::model
