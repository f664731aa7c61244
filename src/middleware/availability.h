// Availability guards: the database-down answer and maintenance mode.
#pragma once

#include <string_view>

#include "config/site_settings.h"
#include "http/context.h"
#include "session/manager.h"

namespace lv::middleware {

// Paths whose callers get JSON rather than an HTML page while the database
// is down: static files, shared files, back-office files and the API.
bool IsStaticPath(std::string_view path);

// 503 while the database health flag is down; and 503 "服务器繁忙，请稍后重试"
// in place of any failure (4xx, 5xx) answered after the connection pool
// could not lend a connection to this request.
http::Handler DBHealthGuard();

// Paths reachable by everyone during maintenance: the login page, the
// account API, theme and shared files, the favicons.
bool IsMaintenanceWhitelist(std::string_view path);

// During maintenance only owners pass; others get 403 JSON (API paths) or
// the login page.
class MaintenanceMiddleware {
 public:
  MaintenanceMiddleware(const config::SiteSettings& settings, session::Manager& sessions)
      : settings_(settings), sessions_(sessions) {}

  http::Handler Handler();

 private:
  const config::SiteSettings& settings_;
  session::Manager& sessions_;
};

}  // namespace lv::middleware
