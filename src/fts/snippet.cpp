#include "fts/snippet.h"

#include <algorithm>

#include "fts/utf8_reader.h"

namespace lv::fts {

namespace {

bool IsWordChar(char32_t c) {
  // The analysis's word characters, after folding.
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
  return c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7;
}

// The text as folded characters, each with its byte range in the original.
struct FoldedText {
  std::vector<char32_t> chars;
  std::vector<std::size_t> begins;  // one more than chars: the end of the last
  std::vector<bool> valid;
};

FoldedText Fold(std::string_view text) {
  FoldedText out;
  Utf8Reader reader(text);
  while (!reader.done()) {
    out.begins.push_back(reader.offset());
    std::size_t before = reader.offset();
    char32_t c = reader.Next();
    // A lone bad byte reads as U+FFFD but is not one in the text.
    bool valid = !(c == 0xFFFD && reader.offset() - before == 1 &&
                   static_cast<unsigned char>(text[before]) >= 0x80);
    out.chars.push_back(fts::Fold(c));
    out.valid.push_back(valid);
  }
  out.begins.push_back(text.size());
  return out;
}

// Marks, per character, whether it lies inside a match of a query run.
std::vector<bool> Matches(const FoldedText& text, const std::vector<Run>& runs) {
  std::vector<bool> hit(text.chars.size(), false);
  const auto& chars = text.chars;
  for (const Run& run : runs) {
    const auto& needle = run.chars;
    if (needle.empty() || needle.size() > chars.size()) continue;
    for (std::size_t i = 0; i + needle.size() <= chars.size(); ++i) {
      if (!std::equal(needle.begin(), needle.end(), chars.begin() + static_cast<long>(i))) continue;
      if (!run.cjk) {
        bool starts = i == 0 || !IsWordChar(chars[i - 1]);
        std::size_t after = i + needle.size();
        bool ends = after == chars.size() || !IsWordChar(chars[after]);
        if (!starts || !ends) continue;
      }
      std::fill(hit.begin() + static_cast<long>(i),
                hit.begin() + static_cast<long>(i + needle.size()), true);
    }
  }
  return hit;
}

// The characters [from, to) of the original text as parts.
std::vector<Part> Parts(std::string_view text, const FoldedText& folded,
                        const std::vector<bool>& hit, std::size_t from, std::size_t to) {
  std::vector<Part> parts;
  for (std::size_t i = from; i < to; ++i) {
    if (!folded.valid[i]) continue;
    if (parts.empty() || parts.back().hit != hit[i]) parts.push_back(Part{"", hit[i]});
    std::size_t begin = folded.begins[i];
    parts.back().text.append(text.substr(begin, folded.begins[i + 1] - begin));
  }
  return parts;
}

}  // namespace

std::vector<Part> Highlight(std::string_view text, const std::vector<Run>& query_runs) {
  FoldedText folded = Fold(text);
  return Parts(text, folded, Matches(folded, query_runs), 0, folded.chars.size());
}

std::vector<Part> Snippet(std::string_view text, const std::vector<Run>& query_runs,
                          std::size_t max_chars) {
  FoldedText folded = Fold(text);
  std::vector<bool> hit = Matches(folded, query_runs);
  const std::size_t size = folded.chars.size();
  std::size_t first =
      static_cast<std::size_t>(std::find(hit.begin(), hit.end(), true) - hit.begin());
  if (first == size) first = 0;
  // A little context before the match, the rest after it.
  std::size_t from = first > max_chars / 4 ? first - max_chars / 4 : 0;
  std::size_t to = std::min(size, from + max_chars);
  if (to - from < max_chars) from = to > max_chars ? to - max_chars : 0;
  std::vector<Part> parts = Parts(text, folded, hit, from, to);
  if (from > 0) parts.insert(parts.begin(), Part{"…", false});
  if (to < size) parts.push_back(Part{"…", false});
  // Neighbouring unmarked parts read as one.
  std::vector<Part> merged;
  for (Part& p : parts) {
    if (!merged.empty() && !merged.back().hit && !p.hit) {
      merged.back().text += p.text;
    } else {
      merged.push_back(std::move(p));
    }
  }
  return merged;
}

}  // namespace lv::fts
