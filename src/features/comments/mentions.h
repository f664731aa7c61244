// Finding "@name" mentions in a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lv::comments {

// The names written after "@": each is the 1 to 16 characters that follow,
// up to the next space, tab, line feed, form feed or carriage return (so
// punctuation right after a name is part of it). Each distinct name once, in
// order of appearance.
std::vector<std::string> MentionCandidates(std::string_view body);

}  // namespace lv::comments
