// The global guard that puts the site identity into every request context.
#pragma once

#include "http/context.h"

namespace lv::config {
class SiteSettings;
}

namespace lv::common {

// A guard that sets the thirteen site_* keys from settings.SiteInfo(),
// kIsMaintenance (bool) and kRegistrationGuidelinesTimer (std::int64_t), then
// lets the chain continue. `settings` is only read (under its own lock) and
// must outlive the returned handler.
http::Handler InjectSiteInfo(const config::SiteSettings& settings);

}  // namespace lv::common
