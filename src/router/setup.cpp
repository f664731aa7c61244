#include "router/setup.h"

#include "base/log.h"
#include "common/site_info.h"
#include "middleware/security_headers.h"

namespace lv::router {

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

  d->rate_limiter = std::make_unique<middleware::RateLimiter>(SystemClock::Instance());
  d->rate_limiter->StartCleanup();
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
  // Feature routes are registered here as their features land.
  return deps;
}

}  // namespace lv::router
