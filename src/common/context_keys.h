// The keys of the per-request context and the readers handlers use.
//
// Types of the values: kUID holds std::uint64_t, kExp std::int64_t,
// kRegistrationGuidelinesTimer std::int64_t, kIsMaintenance bool, every other
// key std::string. A key no guard set is absent; readers treat a value of
// another type as absent.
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

// Set by InjectSiteInfo on every request (site_info.h).
inline constexpr char kSiteName[] = "site_name";
inline constexpr char kSiteTagline[] = "site_tagline";
inline constexpr char kSiteContactEmail[] = "site_contact_email";
inline constexpr char kSiteFramework[] = "site_framework";
inline constexpr char kSiteCopyrightStart[] = "site_copyright_start";
inline constexpr char kSiteOperatorName[] = "site_operator_name";
inline constexpr char kSiteICPNumber[] = "site_icp_number";
inline constexpr char kSiteICPLicense[] = "site_icp_license";
inline constexpr char kSitePoliceNumber[] = "site_police_number";
inline constexpr char kSiteWenWangWen[] = "site_wenwangwen";
inline constexpr char kSiteAlgorithmFiling[] = "site_algorithm_filing";
inline constexpr char kSitePrivacyURL[] = "site_privacy_url";
inline constexpr char kSiteTermsURL[] = "site_terms_url";
inline constexpr char kIsMaintenance[] = "is_maintenance";
inline constexpr char kRegistrationGuidelinesTimer[] = "registration_guidelines_timer";

// Set by the authentication guards from the session.
inline constexpr char kUID[] = "uid";
inline constexpr char kEmail[] = "email";
inline constexpr char kUsername[] = "username";
inline constexpr char kAvatar[] = "avatar";
inline constexpr char kRole[] = "role";
inline constexpr char kStatus[] = "status";
inline constexpr char kExp[] = "exp";
inline constexpr char kSID[] = "sid";

// Set by the CSRF guard and the token setter.
inline constexpr char kCSRFToken[] = "csrf_token";

// The signed-in user as the context holds it.
struct GinUser {
  std::uint64_t uid = 0;  // 0 unless kUID holds an unsigned integer
  std::string role;       // empty unless kRole holds text
  bool ok = false;        // true exactly when kUID was present with its type
};

GinUser GetGinUser(const http::Context& ctx);

// The experience points under kExp; nullopt when absent or of another type.
std::optional<std::int64_t> GetGinExp(const http::Context& ctx);

// The path parameter `name` as an unsigned decimal number of up to 64 bits.
// Leading zeros are allowed ("042" is 42). Fails with ErrInvalidParam for an
// empty parameter, a sign, any non-digit or a value beyond 64 bits.
[[nodiscard]] Result<std::uint64_t> ParseUIDParam(const http::Context& ctx, std::string_view name);

}  // namespace lv::common
