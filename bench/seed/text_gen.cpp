/*
 * Builds random Chinese text by picking from the word lists and joining the picks with fixed
 * particles and punctuation. Clauses make up sentences, sentences make up paragraphs, and the
 * Markdown body mixes paragraphs with headings, lists, quotes, code and images. Short phrases feed
 * titles, headings and list items. The generator holds no state besides the caller's random
 * source, so adding, removing or moving a draw shifts the text that follows it. Lengths are
 * measured in code points, as a Chinese character here takes three bytes.
 */
#include "text_gen.h"

#include <string>

#include "words.h"

namespace lv::bench {
namespace {

constexpr std::size_t kExcerptChars = 120;

// UTF-8 continuation bytes have the form 10xxxxxx, so the mask leaves 0x80 for those bytes only.
// "的" is E7 9A 84: E7 counts, 9A and 84 do not, which makes one character.
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::size_t CountChars(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += IsLeadByte(c);
  return n;
}

std::string_view HeadChars(std::string_view utf8, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The cut falls just before the character that would exceed the limit. For "a的b" and a limit
    // of 2, the lead bytes sit at 0, 1 and 4; the third finds `seen` at 2 and returns bytes 0 to
    // 3. The result views the caller's storage, so that must outlive it.
    if (IsLeadByte(utf8[i]) && seen++ == max_chars) return utf8.substr(0, i);
  }
  return utf8;
}

// Order is noun, optional adverb, verb, optional adjective with "的", noun. The result carries no
// punctuation, so callers add their own.
std::string TextGen::Clause() {
  const auto& nouns = words::Nouns();
  std::string s;
  // English terms sit between spaces, as Chinese writers usually set them.
  auto noun = [&]() -> std::string {
    return rng_.Chance(0.12) ? " " + rng_.Pick(words::TechTerms()) + " " : rng_.Pick(nouns);
  };
  s += noun();
  if (rng_.Chance(0.6)) s += rng_.Pick(words::Adverbs());
  s += rng_.Pick(words::Verbs());
  if (rng_.Chance(0.5)) s += rng_.Pick(words::Adjectives()) + "的";
  s += noun();
  // No space at either end: the clause meets Chinese punctuation there.
  auto first = s.find_first_not_of(' ');
  auto last = s.find_last_not_of(' ');
  // Neither search can fail, because the nouns and terms are non-empty and not blank. Spaces
  // around a term in the middle of the clause stay.
  return s.substr(first, last - first + 1);
}

std::string TextGen::Sentence() {
  std::string s;
  if (rng_.Chance(0.3)) s += rng_.Pick(words::Openers()) + "，";
  int clauses = static_cast<int>(rng_.Range(1, 3));
  for (int i = 0; i < clauses; ++i) {
    if (i > 0) s += "，";
    s += Clause();
  }
  double end = rng_.Real();
  // One draw picks the mark: 0.50 gives a full stop, 0.90 an exclamation mark and 0.95 a question
  // mark.
  s += end < 0.85 ? "。" : end < 0.93 ? "！" : "？";
  return s;
}

std::string TextGen::Phrase() {
  switch (rng_.Range(0, 4)) {
    case 0:
      return rng_.Pick(words::Adjectives()) + "的" + rng_.Pick(words::Nouns());
    case 1:
      return rng_.Pick(words::Nouns()) + rng_.Pick(words::Verbs());
    case 2:
      // The term comes first with a single space after it, so a phrase has no space at either end
      // and can be joined directly to other text.
      return rng_.Pick(words::TechTerms()) + " " + rng_.Pick(words::Nouns());
    case 3:
      return "如何" + rng_.Pick(words::Verbs()) + rng_.Pick(words::Nouns());
    default:
      return rng_.Pick(words::Nouns()) + "与" + rng_.Pick(words::Nouns());
  }
}

std::string TextGen::Title() {
  std::string t;
  switch (rng_.Range(0, 5)) {
    case 0:
      t = "关于" + Phrase() + "的一些思考";
      break;
    case 1:
      t = rng_.Pick(words::TechTerms()) + " 中" + rng_.Pick(words::Nouns()) + "的" +
          rng_.Pick(words::Verbs()) + "实践";
      break;
    case 2:
      t = Phrase() + "：从" + rng_.Pick(words::Nouns()) + "到" + rng_.Pick(words::Nouns());
      break;
    case 3:
      t = "记一次" + rng_.Pick(words::Nouns()) + rng_.Pick(words::Verbs()) + "的经历";
      break;
    case 4:
      t = "为什么" + Clause() + "？";
      break;
    default:
      t = Phrase() + "入门指南（" + rng_.Pick(words::Nouns()) + "篇）";
      break;
  }
  while (CountChars(t) < 8) t += rng_.Pick(words::Nouns());
  // Padding cannot trigger this cut: nouns have at most 4 characters, so a title of 7 grows to 11
  // at most. Cutting by code points keeps a Chinese character whole, though an English term may be
  // split.
  if (CountChars(t) > 30) t = std::string(HeadChars(t, 30));
  // A cut may leave the space that followed an English term at the end.
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Appends to both strings without clearing them, so the caller must empty them first. Only `out`
// gets Markdown marks and the closing blank line.
void TextGen::Paragraph(std::string& out, std::string& plain) {
  int sentences = static_cast<int>(rng_.Range(2, 6));
  for (int i = 0; i < sentences; ++i) {
    std::string s = Sentence();
    // Inline marks now and then; the plain text keeps the bare word.
    if (rng_.Chance(0.08)) {
      std::string word = rng_.Pick(words::Nouns());
      out += "**" + word + "**：";
      plain += word + "：";
    } else if (rng_.Chance(0.06)) {
      // Drawn only when the bold lead-in was not chosen, so about 5.5% of sentences get it (0.92 ×
      // 0.06).
      std::string term = rng_.Pick(words::TechTerms());
      out += "使用 `" + term + "` 时，";
      plain += "使用 " + term + " 时，";
    }
    out += s;
    plain += s;
  }
  out += "\n\n";
}

// Adds whole blocks until the target is reached, so the body can overshoot by most of a block. A
// target of 0 leaves both outputs empty.
void TextGen::Body(std::size_t target_chars, std::string& body, std::string& excerpt) {
  body.clear();
  // Lengths are counted piece by piece: recounting the whole body after each
  // block would cost more than generating it.
  std::size_t chars = 0;
  auto emit = [&](std::string_view piece) {
    body += piece;
    chars += CountChars(piece);
  };
  std::string plain;  // the text without marks, kept only until the excerpt is full
  bool plain_full = false;
  auto keep = [&](const std::string& text) {
    if (plain_full) return;
    if (!plain.empty()) plain += ' ';
    plain += text;
    // Full means more than 120 characters, so a text of exactly 120 is kept whole without dots.
    // Collection then stops, which keeps this recount cheap for long bodies.
    plain_full = CountChars(plain) > kExcerptChars;
  };
  std::string block, scratch;
  std::size_t since_heading = 0;
  while (chars < target_chars) {
    block.clear();
    double kind = rng_.Real();
    ++since_heading;
    // The counter has already been raised for this block, so at least three other blocks stand
    // between headings. A draw below 0.35 that may not be a heading falls through to a paragraph.
    if (!body.empty() && since_heading > 3 && kind < 0.35) {
      std::string h = Phrase();
      block = (rng_.Chance(0.8) ? "## " : "### ") + h + "\n\n";
      keep(h);
      since_heading = 0;
    } else if (kind < 0.70 || body.empty()) {
      scratch.clear();
      Paragraph(block, scratch);
      keep(scratch);
    } else if (kind < 0.84) {
      bool ordered = rng_.Chance(0.4);
      int items = static_cast<int>(rng_.Range(3, 5));
      for (int i = 1; i <= items; ++i) {
        std::string item = rng_.Chance(0.5) ? Phrase() : Clause();
        block += (ordered ? std::to_string(i) + ". " : "- ") + item + "\n";
        keep(item);
      }
      block += "\n";
    } else if (kind < 0.90) {
      std::string q = Sentence();
      block = "> " + q + "\n\n";
      keep(q);
    } else if (kind < 0.95) {
      // Code blocks and images skip `keep`, so they add to the body length but not to the excerpt.
      block = "```" + rng_.Pick(words::CodeLangs()) + "\n";
      int lines = static_cast<int>(rng_.Range(3, 8));
      for (int i = 0; i < lines; ++i) block += rng_.Pick(words::CodeLines()) + "\n";
      block += "```\n\n";
    } else {
      block = "![图](/uploads/posts/x.webp)\n\n";
    }
    emit(block);
  }
  while (!body.empty() && body.back() == '\n') body.pop_back();
  excerpt = plain_full ? std::string(HeadChars(plain, kExcerptChars)) + "..." : plain;
}

}  // namespace lv::bench
