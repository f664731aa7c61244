/*
 * Copies the site identity from the settings into the context of each request, where BuildPageData
 * later picks it up by key. A constant table pairs context keys with members of the settings
 * struct, so one loop sets them all.
 */
#include "common/site_info.h"

#include <cstdint>
#include <string>

#include "common/context_keys.h"
#include "config/site_settings.h"

namespace lv::common {
namespace {

using SiteField = std::string config::SiteInfoDefaults::*;

// The member pointer names a field without an object; the handler applies it to its own info.
struct SiteKey {
  const char* key;
  SiteField field;
};

constexpr SiteKey kSiteKeys[] = {
    {kSiteName, &config::SiteInfoDefaults::SiteName},
    {kSiteTagline, &config::SiteInfoDefaults::SiteTagline},
    {kSiteContactEmail, &config::SiteInfoDefaults::ContactEmail},
    {kSiteFramework, &config::SiteInfoDefaults::Framework},
    {kSiteCopyrightStart, &config::SiteInfoDefaults::CopyrightStart},
    {kSiteOperatorName, &config::SiteInfoDefaults::OperatorName},
    {kSiteICPNumber, &config::SiteInfoDefaults::ICPNumber},
    {kSiteICPLicense, &config::SiteInfoDefaults::ICPLicense},
    {kSitePoliceNumber, &config::SiteInfoDefaults::PoliceNumber},
    {kSiteWenWangWen, &config::SiteInfoDefaults::WenWangWen},
    {kSiteAlgorithmFiling, &config::SiteInfoDefaults::AlgorithmFiling},
    {kSitePrivacyURL, &config::SiteInfoDefaults::PrivacyURL},
    {kSiteTermsURL, &config::SiteInfoDefaults::TermsURL},
};

}  // namespace

http::Handler InjectSiteInfo(const config::SiteSettings& settings) {
  return [&settings](http::Context& ctx) {
    // A local object per request, so its strings can be moved into the context below.
    config::SiteInfoDefaults info = settings.SiteInfo();
    for (const SiteKey& k : kSiteKeys) ctx.Set(k.key, std::move(info.*k.field));
    ctx.Set(kIsMaintenance, settings.IsMaintenanceEnabled());
    // Stored as std::int64_t because BuildPageData asks for this key with that type.
    ctx.Set(kRegistrationGuidelinesTimer, static_cast<std::int64_t>(settings.GuidelinesTimer()));
    // No Next(): the chain carries on with the following handler once this
    // one returns.
  };
}

}  // namespace lv::common
