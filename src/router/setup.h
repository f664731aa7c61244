// The route table and the wiring of every component behind it. Runs once
// at start-up; components live for the whole process.
#pragma once

#include <memory>

#include "config/config.h"
#include "config/site_settings.h"
#include "controller/auth_controller.h"
#include "db/pool.h"
#include "http/router.h"
#include "middleware/auth.h"
#include "middleware/availability.h"
#include "middleware/rate_limiter.h"
#include "repository/user_repo.h"
#include "service/auth_service.h"
#include "service/password_hasher.h"
#include "session/fallback_store.h"
#include "session/manager.h"
#include "session/memory_store.h"
#include "session/redis_client.h"
#include "session/redis_store.h"

namespace lv::router {

// Owns the components built at start-up.
struct Dependencies {
  std::unique_ptr<repository::UserRepo> user_repo;
  std::unique_ptr<session::MemoryStore> memory_store;
  std::unique_ptr<session::RedisStore> redis_store;
  std::unique_ptr<session::FallbackStore> fallback_store;
  std::unique_ptr<session::Manager> sessions;
  std::unique_ptr<service::PasswordHasher> hasher;
  std::unique_ptr<service::SiteAuthSettings> auth_settings;
  std::unique_ptr<service::AuthService> auth_service;
  std::unique_ptr<middleware::RateLimiter> rate_limiter;
  std::unique_ptr<controller::AuthController> auth_ctrl;
  std::unique_ptr<middleware::AuthMiddleware> auth;
  std::unique_ptr<middleware::MaintenanceMiddleware> maintenance;
};

// Builds the components. `redis` is null when Redis is disabled. Ends the
// process when the dummy password hash cannot be made.
std::unique_ptr<Dependencies> BuildDeps(db::Pool& db, const config::Config& cfg,
                                        config::SiteSettings& settings,
                                        session::RedisClient* redis);

// Installs the global guards (security headers, site values, database
// health, maintenance) and the routes. Returns the components.
std::unique_ptr<Dependencies> Setup(http::Router& engine, db::Pool& db,
                                    const config::Config& cfg, config::SiteSettings& settings,
                                    session::RedisClient* redis);

}  // namespace lv::router
