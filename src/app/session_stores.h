// Where login sessions live: in memory always (its sweep runs in every
// configuration), with Redis in front of it when enabled, falling back to
// memory while Redis is away.
#pragma once

#include <memory>

#include "base/clock.h"
#include "config/config.h"
#include "session/fallback_store.h"
#include "session/manager.h"
#include "session/memory_store.h"
#include "session/redis_client.h"
#include "session/redis_store.h"

namespace lv::app {

class SessionStores {
 public:
  // `redis` is null when Redis is disabled.
  SessionStores(const config::Config& cfg, session::RedisClient* redis, const Clock& clock);

  // The store sessions are kept in.
  session::Store& active() {
    return fallback_ ? static_cast<session::Store&>(*fallback_) : memory_;
  }

 private:
  session::MemoryStore memory_;
  std::unique_ptr<session::RedisStore> redis_;
  std::unique_ptr<session::FallbackStore> fallback_;
};

}  // namespace lv::app
