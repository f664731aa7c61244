// What the application hands every feature module: the shared pieces of the
// core, by reference. They outlive every module.
#pragma once

#include "base/clock.h"

namespace lv::config {
struct Config;
class SiteSettings;
}  // namespace lv::config
namespace lv::db {
class Pool;
}
namespace lv::session {
class Manager;
}
namespace lv::middleware {
class AuthMiddleware;
class RateLimiter;
class RouteGuards;
}  // namespace lv::middleware

namespace lv::features {

struct Core {
  db::Pool& db;
  const config::Config& config;
  config::SiteSettings& settings;
  const Clock& clock;
  session::Manager& sessions;
  middleware::RateLimiter& rate_limiter;
  middleware::AuthMiddleware& auth;  // features install the daily check-in here
  const middleware::RouteGuards& guards;
};

}  // namespace lv::features
