// The route table and the wiring of every component behind it. Runs once
// at start-up; components live for the whole process.
#pragma once

#include <memory>

#include "cache/home_page_cache.h"
#include "cache/id_list_cache.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "controller/admin_post_controller.h"
#include "controller/auth_controller.h"
#include "controller/category_controller.h"
#include "controller/post_controller.h"
#include "controller/studio_controller.h"
#include "controller/tag_controller.h"
#include "db/pool.h"
#include "http/router.h"
#include "middleware/auth.h"
#include "middleware/availability.h"
#include "middleware/rate_limiter.h"
#include "repository/category_repo.h"
#include "repository/post_repo.h"
#include "repository/tag_repo.h"
#include "repository/user_repo.h"
#include "service/auth_service.h"
#include "service/category_service.h"
#include "service/password_hasher.h"
#include "service/post_service.h"
#include "service/shortcode_service.h"
#include "service/tag_service.h"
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

  std::unique_ptr<repository::PostRepo> post_repo;
  std::unique_ptr<service::PostService> post_service;
  std::unique_ptr<service::ShortcodeService> shortcodes;
  std::unique_ptr<cache::HomePageCache> home_cache;
  std::unique_ptr<cache::IdListCache> listing_cache;
  std::unique_ptr<controller::PostController> post_ctrl;
  std::unique_ptr<controller::AdminPostController> admin_post_ctrl;
  std::unique_ptr<controller::StudioController> studio_ctrl;
  std::unique_ptr<repository::CategoryRepo> category_repo;
  std::unique_ptr<service::CategoryService> category_service;
  std::unique_ptr<controller::CategoryController> category_ctrl;
  std::unique_ptr<repository::TagRepo> tag_repo;
  std::unique_ptr<service::TagService> tag_service;
  std::unique_ptr<controller::TagController> tag_ctrl;
};

// Builds the components. `redis` is null when Redis is disabled. Ends the
// process when the dummy password hash cannot be made.
std::unique_ptr<Dependencies> BuildDeps(db::Pool& db, const config::Config& cfg,
                                        config::SiteSettings& settings,
                                        session::RedisClient* redis);

// Installs the global guards (security headers, site values, database
// health, maintenance) and the routes. Returns the components.
std::unique_ptr<Dependencies> Setup(http::Router& engine, db::Pool& db, const config::Config& cfg,
                                    config::SiteSettings& settings, session::RedisClient* redis);

}  // namespace lv::router
