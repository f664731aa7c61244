/*
 * Draws bytes from OpenSSL's generator and encodes them as text; a failed draw is returned as an
 * error before any encoding starts.
 */
#include "base/random.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <vector>

namespace lv {
namespace {

Result<std::vector<unsigned char>> RandomBytes(std::size_t n) {
  std::vector<unsigned char> buf(n);
  if (n > 0 && RAND_bytes(buf.data(), static_cast<int>(n)) != 1) {
    return Fail("生成随机数失败");
  }
  return buf;
}

}  // namespace

Result<std::string> RandomHex(std::size_t n) {
  auto bytes = RandomBytes(n);
  if (!bytes) return Fail(bytes.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (unsigned char b : *bytes) {
    // High half first: 0xaf becomes "af".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

Result<std::string> RandomBase64(std::size_t n) {
  auto bytes = RandomBytes(n);
  if (!bytes) return Fail(bytes.error());
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  const auto& b = *bytes;
  // Three bytes form 24 bits, read as four 6-bit indexes from the top: 1, 2, 3 gives 0, 16, 8, 3,
  // which is "AQID".
  for (; i + 3 <= n; i += 3) {
    unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One leftover byte gives two characters and two give three, with the missing low bits zero: 16
  // bytes make 22 characters.
  if (n - i == 1) {
    unsigned v = b[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (n - i == 2) {
    unsigned v = (b[i] << 16) | (b[i + 1] << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes one length for both sides, so the sizes must match first.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lv
