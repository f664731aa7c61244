// Generated Chinese text for posts, titles and profiles. Everything is drawn
// from the caller's Rng, so the same draws give the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rng.h"

namespace lv::bench {

// Code points in UTF-8 text.
std::size_t CountChars(std::string_view utf8);
// The first `max_chars` code points of UTF-8 text.
std::string_view HeadChars(std::string_view utf8, std::size_t max_chars);

class TextGen {
 public:
  explicit TextGen(Rng& rng) : rng_(rng) {}

  // One sentence with its closing mark, about 10 to 40 characters.
  std::string Sentence();
  // A post title of 8 to 30 characters.
  std::string Title();
  // A Markdown body of about `target_chars` characters: headings, paragraphs
  // of 2-6 sentences, lists, now and then a quote, a code fence or an image.
  // `excerpt` receives the first ~120 characters of its plain text, without
  // Markdown marks, ending in "..." when cut.
  void Body(std::size_t target_chars, std::string& body, std::string& excerpt);

 private:
  std::string Clause();
  std::string Phrase();  // a short noun phrase, for headings and list items
  void Paragraph(std::string& out, std::string& plain);

  Rng& rng_;
};

}  // namespace lv::bench
