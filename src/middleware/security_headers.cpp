#include "middleware/security_headers.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "common/context_keys.h"

namespace lv::middleware {

std::string GenerateNonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("failed to generate CSP nonce: RAND_bytes failed");
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes become four characters: 4D 61 6E gives indices 19, 22, 5, 46, or "TWFu". Five
  // rounds consume 15 bytes and leave i at 15.
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // The last byte fills one index and two bits of the next: FF gives 63 and 48, or "/w", before
  // the padding.
  unsigned v = bytes[i] << 16;  // 16 = 5*3 + 1: one byte left
  out.push_back(kAlphabet[(v >> 18) & 63]);
  out.push_back(kAlphabet[(v >> 12) & 63]);
  out += "==";
  return out;
}

http::Handler SecurityHeaders() {
  return [](http::Context& c) {
    std::string nonce = GenerateNonce();
    // No 'unsafe-eval': neither the theme's modules nor the vendored editor,
    // renderer and sanitiser compile strings to code, and a stored post that
    // slipped past the sanitiser could not either.
    c.SetHeader("Content-Security-Policy", "default-src 'self'; script-src 'self' 'nonce-" + nonce +
                                               "'; style-src 'self' 'nonce-" + nonce +
                                               "'; img-src 'self' data: blob:; connect-src 'self'");
    c.SetHeader("X-Content-Type-Options", "nosniff");
    c.SetHeader("X-Frame-Options", "DENY");
    c.SetHeader("Referrer-Policy", "strict-origin-when-cross-origin");
    c.SetHeader("Strict-Transport-Security", "max-age=31536000; includeSubDomains; preload");
    c.Set(common::kCSPNonce, std::move(nonce));
  };
}

}  // namespace lv::middleware
