// The global guard that puts the site identity into every request context.
#pragma once

#include "http/context.h"

namespace lv::config {
class SiteSettings;
}

namespace lv::common {

// The keys InjectSiteInfo sets on every request.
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

// A guard that sets the thirteen site_* keys from settings.SiteInfo(),
// kIsMaintenance (bool) and kRegistrationGuidelinesTimer (std::int64_t), then
// lets the chain continue. `settings` is only read (under its own lock) and
// must outlive the returned handler.
http::Handler InjectSiteInfo(const config::SiteSettings& settings);

}  // namespace lv::common
