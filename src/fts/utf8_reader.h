// Reads UTF-8 one code point at a time, leniently: a byte that does not
// start a well-formed sequence (overlong forms and surrogates included)
// reads as U+FFFD and moves on by one byte, so any input can be analysed.
#pragma once

#include <cstddef>
#include <string_view>

namespace lv::fts {

class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) : text_(text) {}

  bool done() const { return offset_ >= text_.size(); }
  std::size_t offset() const { return offset_; }

  char32_t Next() {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[offset_ + i]); };
    unsigned char b0 = byte(0);
    std::size_t left = text_.size() - offset_;
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      ++offset_;
      return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, c = b0 & 0x07, min = 0x10000;
    }
    if (length == 0 || left < length) return Invalid();
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(i) & 0xC0) != 0x80) return Invalid();
      c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Invalid();
    offset_ += length;
    return c;
  }

 private:
  char32_t Invalid() {
    ++offset_;
    return 0xFFFD;
  }

  std::string_view text_;
  std::size_t offset_ = 0;
};

}  // namespace lv::fts
