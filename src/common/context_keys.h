// The keys of the per-request context and the readers handlers use.
//
// Types of the values: kUID holds std::uint64_t, kExp and kEnergy
// std::int64_t, kCheckedInNow bool, every other key std::string (the site keys are in site_info.h).
// A key no guard set is absent; readers treat a value of another type as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/context.h"

namespace lv::common {

// Set by the security headers guard.
inline constexpr char kCSPNonce[] = "csp_nonce";

// Set by the authentication guards from the session.
inline constexpr char kUID[] = "uid";
inline constexpr char kEmail[] = "email";
inline constexpr char kUsername[] = "username";
inline constexpr char kAvatar[] = "avatar";
inline constexpr char kRole[] = "role";
inline constexpr char kStatus[] = "status";
inline constexpr char kExp[] = "exp";
inline constexpr char kSID[] = "sid";

// Set by the daily check-in the authentication guards run: the member's
// balance in tenths as read then, and true when this request made today's
// check-in.
inline constexpr char kEnergy[] = "energy";
inline constexpr char kCheckedInNow[] = "checked_in_now";

// Set by the CSRF guard and the token setter.
inline constexpr char kCSRFToken[] = "csrf_token";

// The signed-in user as the context holds it.
struct SignedInUser {
  std::uint64_t uid = 0;  // 0 unless kUID holds an unsigned integer
  std::string role;       // empty unless kRole holds text
  bool ok = false;        // true exactly when kUID was present with its type
};

SignedInUser CurrentUser(const http::Context& ctx);

// The experience points under kExp; nullopt when absent or of another type.
std::optional<std::int64_t> CurrentExp(const http::Context& ctx);

// The path parameter `name` as an unsigned decimal number of up to 64 bits.
// Leading zeros are allowed ("042" is 42). Fails with ErrInvalidParam for an
// empty parameter, a sign, any non-digit or a value beyond 64 bits.
[[nodiscard]] Result<std::uint64_t> ParseUIDParam(const http::Context& ctx, std::string_view name);

}  // namespace lv::common
