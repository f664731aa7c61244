// The first global guard: security headers on every response, with a fresh
// nonce per response for the page's inline scripts and styles.
#pragma once

#include <string>

#include "http/context.h"

namespace lv::middleware {

// 16 random bytes as standard padded Base64 (24 characters). Throws when
// the random source fails; the recovery layer answers 500.
std::string GenerateNonce();

http::Handler SecurityHeaders();

}  // namespace lv::middleware
