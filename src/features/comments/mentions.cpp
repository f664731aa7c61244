#include "features/comments/mentions.h"

#include <re2/re2.h>

#include <algorithm>

namespace lv::comments {

std::vector<std::string> MentionCandidates(std::string_view body) {
  // RE2's \S is "not [\t\n\f\r ]", and in UTF-8 mode {1,16} counts
  // characters, not bytes.
  static const re2::RE2 kMention("@(\\S{1,16})");
  std::vector<std::string> names;
  re2::StringPiece input(body.data(), body.size());
  std::string name;
  while (re2::RE2::FindAndConsume(&input, kMention, &name)) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace lv::comments
