// Cryptographically secure randomness (session ids, CSRF tokens, nonces).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lv {

// `n` random bytes as 2n lowercase hex digits.
Result<std::string> RandomHex(std::size_t n);

// `n` random bytes encoded as unpadded base64url text.
Result<std::string> RandomBase64(std::size_t n);

// Constant-time comparison of two texts; false when the sizes differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace lv
