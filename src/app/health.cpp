/*
 * Answers the two probe routes with uncached JSON. Liveness looks at nothing, while readiness
 * combines the database health flag, one pool snapshot and the session store's type into a 200 or
 * a 503.
 */
#include "app/health.h"

#include <nlohmann/json.hpp>

#include "db/health.h"
#include "db/pool.h"
#include "session/manager.h"

namespace lv::app {
namespace {

void NoStore(http::Context& c) { c.SetHeader("Cache-Control", "no-store"); }

}  // namespace

void RegisterHealthRoutes(http::Router& router, db::Pool& pool, session::Manager& sessions) {
  router.GET("/healthz", {[](http::Context& c) {
               NoStore(c);
               c.JSON(200, {{"status", "ok"}});
             }});
  // Both references are kept by the handler, so the pool and the session manager must outlive the
  // router.
  router.GET("/readyz", {[&pool, &sessions](http::Context& c) {
               NoStore(c);
               const db::PoolStats p = pool.Stats();
               const std::string store = sessions.GetStoreMetrics().Type;
               std::string reason;
               if (!db::DBHealthy()) {
                 // A full pool alone is still ready: with size 10, open 10 and idle 0 the answer
                 // stays 200 until at least one caller is waiting.
                 reason = "database unreachable";
               } else if (p.open >= p.size && p.idle == 0 && p.waiting > 0) {
                 reason = "database pool exhausted";
               }
               nlohmann::json body = {{"status", reason.empty() ? "ready" : "unready"},
                                      {"session_store", store},
                                      {"pool", {{"size", p.size},
                                                {"in_use", p.open - p.idle},
                                                {"waiting", p.waiting}}}};
               if (!reason.empty()) body["reason"] = reason;
               c.JSON(reason.empty() ? 200 : 503, body);
             }});
}

}  // namespace lv::app
