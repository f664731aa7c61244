/*
 * Builds the memory store in every case and puts the Redis pair over it only when Redis is both
 * enabled and supplied; active() then picks the fallback store if it exists.
 */
#include "app/session_stores.h"

#include <chrono>

#include "base/log.h"

namespace lv::app {

SessionStores::SessionStores(const config::Config& cfg, session::RedisClient* redis,
                             const Clock& clock)
    : memory_(session::TimeoutsFrom(cfg), clock) {
  memory_.StartCleanup(std::chrono::seconds(cfg.session.cleanup_interval));
  if (cfg.redis.enabled && redis != nullptr) {
    redis_ = std::make_unique<session::RedisStore>(*redis, session::TimeoutsFrom(cfg));
    // Refers to *redis_ and memory_, so both are built before it and destroyed after it.
    fallback_ = std::make_unique<session::FallbackStore>(*redis_, memory_, *redis);
    log::Line("[Router] 会话存储: Redis（带内存降级保护）");
  } else {
    log::Line("[Router] 会话存储: 内存");
  }
}

}  // namespace lv::app
