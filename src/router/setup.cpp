#include "router/setup.h"

#include "base/log.h"
#include "common/site_info.h"
#include "middleware/csrf.h"
#include "middleware/security_headers.h"

namespace lv::router {
namespace {

// Binds a controller method as a route handler; the controller outlives the router.
template <class C>
http::Handler Bind(C& ctrl, void (C::*method)(http::Context&)) {
  return [&ctrl, method](http::Context& c) { (ctrl.*method)(c); };
}

// Front-end pages: the session if any, CSRF check, CSRF cookie for the forms.
void RegisterFrontEnd(http::Router& engine, Dependencies& d, const config::Config& cfg) {
  auto pages = engine.Group("/", {d.auth->Optional(), middleware::CSRF(),
                                  middleware::SetCSRFTokenGuard(cfg)});
  pages.GET("/settings", {[](http::Context& c) { c.Redirect(302, "/settings/profile"); }});
  pages.GET("/posts/:id/edit", {d.auth->Required(), [](http::Context& c) {
              c.Redirect(301, "/studio/write?id=" + http::QueryEscape(c.Param("id")));
            }});
}

// Account pages: the session if any, CSRF check, CSRF cookie for the forms.
void RegisterAuthPages(http::Router& engine, Dependencies& d, const config::Config& cfg) {
  auto pages = engine.Group("/auth", {d.auth->Optional(), middleware::CSRF(),
                                      middleware::SetCSRFTokenGuard(cfg)});
  controller::AuthController& auth = *d.auth_ctrl;
  pages.GET("/register", {Bind(auth, &controller::AuthController::RegisterPage)});
  pages.GET("/login", {Bind(auth, &controller::AuthController::LoginPage)});
}

// Public API: CSRF only, no authentication guard.
void RegisterPublicAPI(http::Router& engine, Dependencies& d) {
  auto api = engine.Group("/api", {middleware::CSRF()});
  controller::AuthController& auth = *d.auth_ctrl;
  using controller::AuthController;
  api.POST("/auth/check-email", {Bind(auth, &AuthController::CheckEmail)});
  api.POST("/auth/register", {Bind(auth, &AuthController::Register)});
  api.POST("/auth/login", {Bind(auth, &AuthController::Login)});
  api.POST("/auth/confirm-restore", {Bind(auth, &AuthController::ConfirmRestore)});
  api.POST("/auth/logout", {Bind(auth, &AuthController::Logout)});
  api.POST("/auth/refresh", {Bind(auth, &AuthController::RefreshToken)});
}

}  // namespace

std::unique_ptr<Dependencies> BuildDeps(db::Pool& db, const config::Config& cfg,
                                        config::SiteSettings& settings,
                                        session::RedisClient* redis) {
  auto d = std::make_unique<Dependencies>();
  d->user_repo = std::make_unique<repository::UserRepo>(db);

  // Sessions: memory always (its sweep runs in every configuration), Redis
  // in front of it when enabled.
  session::SessionTimeouts timeouts = session::TimeoutsFrom(cfg);
  d->memory_store = std::make_unique<session::MemoryStore>(timeouts, SystemClock::Instance());
  d->memory_store->StartCleanup(std::chrono::seconds(cfg.session.cleanup_interval));
  session::Store* store = d->memory_store.get();
  if (cfg.redis.enabled && redis != nullptr) {
    d->redis_store = std::make_unique<session::RedisStore>(*redis, timeouts);
    d->fallback_store = std::make_unique<session::FallbackStore>(*d->redis_store,
                                                                 *d->memory_store, *redis);
    store = d->fallback_store.get();
    log::Line("[Router] 会话存储: Redis（带内存降级保护）");
  } else {
    log::Line("[Router] 会话存储: 内存");
  }
  d->sessions = std::make_unique<session::Manager>(*store, *d->user_repo, cfg);

  // Real hashes and the dummy one share the configured cost, so a login for
  // an unknown address takes as long as one for a real account.
  d->hasher = std::make_unique<service::BcryptHasher>(cfg.bcrypt.cost);
  auto dummy_hash = service::MakeDummyHash(*d->hasher);
  if (!dummy_hash) log::Fatal(dummy_hash.error().message());
  d->auth_settings = std::make_unique<service::SiteAuthSettings>(settings);
  d->auth_service = std::make_unique<service::AuthService>(
      *d->user_repo, *d->hasher, *d->sessions, *d->auth_settings, std::move(*dummy_hash));
  d->rate_limiter = std::make_unique<middleware::RateLimiter>(SystemClock::Instance());
  d->rate_limiter->StartCleanup();
  d->auth_ctrl = std::make_unique<controller::AuthController>(
      *d->auth_service, *d->sessions, *d->rate_limiter, cfg, settings);
  d->auth = std::make_unique<middleware::AuthMiddleware>(cfg, *d->sessions, settings);
  d->maintenance = std::make_unique<middleware::MaintenanceMiddleware>(settings, *d->sessions);
  return d;
}

std::unique_ptr<Dependencies> Setup(http::Router& engine, db::Pool& db, const config::Config& cfg,
                                    config::SiteSettings& settings, session::RedisClient* redis) {
  engine.Use({middleware::SecurityHeaders(), common::InjectSiteInfo(settings),
              middleware::DBHealthGuard()});
  auto deps = BuildDeps(db, cfg, settings, redis);
  engine.Use({deps->maintenance->Handler()});
  // Front-end pages, then the API, then the back office; further feature
  // routes join in that order as their features land.
  RegisterFrontEnd(engine, *deps, cfg);
  RegisterAuthPages(engine, *deps, cfg);
  RegisterPublicAPI(engine, *deps);
  return deps;
}

}  // namespace lv::router
