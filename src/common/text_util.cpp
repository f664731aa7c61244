#include "common/text_util.h"

#include <cstdint>

namespace lv::common {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence that starts at text[i] (no overlong
// forms, surrogates or values past U+10FFFF), or 1 for ASCII and for any
// byte that starts none, so broken input still advances a byte at a time.
std::size_t SeqLen(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = at(0);
  std::size_t len = 1;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  if (len == 1 || i + len > text.size()) return 1;
  if (at(1) < lo || at(1) > hi) return 1;
  for (std::size_t k = 2; k < len; ++k) {
    if (!IsContinuation(at(k))) return 1;
  }
  return len;
}

std::uint32_t Decode(std::string_view seq) {
  const auto b = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(seq[k]));
  };
  switch (seq.size()) {
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default:
      return b(0) < 0x80 ? b(0) : 0xFFFD;  // a stray byte is no character
  }
}

bool IsSpace(std::uint32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Start of the sequence that ends just before `end`.
std::size_t PrevStart(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // A sequence is at most 4 bytes; step back over continuation bytes only
  // while they can still belong to one sequence.
  while (start > 0 && end - start < 4 && IsContinuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  if (SeqLen(text, start) != end - start) return end - 1;
  return start;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = SeqLen(text, begin);
    if (!IsSpace(Decode(text.substr(begin, len)))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = PrevStart(text, end);
    if (!IsSpace(Decode(text.substr(start, end - start)))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string DropInvalidUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = SeqLen(text, i);
    if (len > 1 || static_cast<unsigned char>(text[i]) < 0x80) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += SeqLen(text, i)) ++n;
  return n;
}

std::string_view CodePointPrefix(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (; i < text.size() && n > 0; --n) i += SeqLen(text, i);
  return text.substr(0, i);
}

}  // namespace lv::common
