#include "fts/analyzer.h"

#include <algorithm>
#include <map>

#include "fts/utf8_reader.h"

namespace lv::fts {

namespace {

enum class Kind { kSeparator, kWord, kCjk };

bool IsCjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) ||  // Hiragana, Katakana
         (c >= 0x31F0 && c <= 0x31FF) ||  // Katakana extensions
         (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
         (c >= 0xFF66 && c <= 0xFF9F) ||  // half-width Katakana
         (c >= 0x20000 && c <= 0x3FFFF);  // CJK extensions B and later
}

Kind Classify(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ? Kind::kWord : Kind::kSeparator;
  }
  if (IsCjk(c)) return Kind::kCjk;
  // Letters of Latin, Greek, Cyrillic and the other alphabetic scripts
  // below the punctuation blocks (with their combining marks); the
  // multiplication and division signs and Latin-1 punctuation separate.
  if (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7) return Kind::kWord;
  return Kind::kSeparator;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// PostgreSQL keeps positions up to this one, and this many per lexeme.
constexpr int kLastPosition = 16383;
constexpr std::size_t kMaxPositionsPerTerm = 255;

class VectorBuilder {
 public:
  void Add(std::string_view text, char weight) {
    for (const Run& run : Runs(text)) {
      if (run.cjk && run.chars.size() > 1) {
        for (std::size_t i = 0; i + 1 < run.chars.size(); ++i) Term(Utf8(run.chars, i, 2), weight);
        // The last character alone, so a one-character query finds it
        // where no bigram starts with it.
        Term(Utf8(run.chars, run.chars.size() - 1, 1), weight);
      } else {
        Term(Utf8(run.chars, 0, run.cjk ? 1 : kMaxWordChars), weight);
      }
      ++position_;  // a gap: no phrase reaches across runs
    }
    ++position_;
  }

  std::string Text() const {
    std::string out;
    for (const auto& [lexeme, positions] : terms_) {
      if (!out.empty()) out.push_back(' ');
      out.push_back('\'');
      for (char c : lexeme) {
        if (c == '\'' || c == '\\') out.push_back(c == '\'' ? '\'' : '\\');
        out.push_back(c);
      }
      out += "':";
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += std::to_string(positions[i].first);
        if (positions[i].second != 'D') out.push_back(positions[i].second);
      }
    }
    return out;
  }

 private:
  void Term(std::string lexeme, char weight) {
    if (position_ > kLastPosition) return;
    auto& positions = terms_[std::move(lexeme)];
    if (positions.size() < kMaxPositionsPerTerm) positions.emplace_back(position_, weight);
    ++position_;
  }

  std::map<std::string, std::vector<std::pair<int, char>>> terms_;
  int position_ = 1;
};

}  // namespace

char32_t Fold(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII forms
  if (c == 0x3000) c = ' ';                     // ideographic space
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return c;
}

std::string Utf8(const std::vector<char32_t>& chars, std::size_t from, std::size_t count) {
  std::string out;
  std::size_t end =
      count == std::string::npos ? chars.size() : std::min(chars.size(), from + count);
  for (std::size_t i = from; i < end; ++i) AppendUtf8(out, chars[i]);
  return out;
}

std::vector<Run> Runs(std::string_view text) {
  std::vector<Run> runs;
  Run current;
  Kind current_kind = Kind::kSeparator;
  auto flush = [&](std::size_t at) {
    if (current_kind != Kind::kSeparator && !current.chars.empty()) {
      current.end = at;
      runs.push_back(std::move(current));
    }
    current = Run{};
  };
  Utf8Reader reader(text);
  while (!reader.done()) {
    std::size_t at = reader.offset();
    char32_t c = Fold(reader.Next());
    Kind kind = Classify(c);
    if (kind != current_kind) {
      flush(at);
      current_kind = kind;
      current.cjk = kind == Kind::kCjk;
      current.begin = at;
    }
    if (kind != Kind::kSeparator) current.chars.push_back(c);
  }
  flush(text.size());
  return runs;
}

std::string DocumentVector(std::string_view title, std::string_view body) {
  VectorBuilder builder;
  builder.Add(title, 'A');
  builder.Add(body, 'D');
  return builder.Text();
}

}  // namespace lv::fts
