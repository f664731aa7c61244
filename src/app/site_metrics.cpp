/*
 * Turns the running server's figures into one page of Prometheus text. Request counts build up in
 * requests_ as Record() is called, while Scrape() reads the other values from their owners and
 * appends them to a single Exposition. A family's header goes in ahead of its samples, so the
 * order of calls inside Scrape() matters.
 */
#include "app/site_metrics.h"

#include "app/application.h"
#include "db/health.h"
#include "db/pool.h"
#include "http/router.h"
#include "http/server.h"
#include "metrics/exposition.h"
#include "metrics/process_metrics.h"

namespace lv::app {
namespace {

// Keeps the router's order, because Record() files a request under its route_index(); sorting or
// skipping entries here would credit requests to the wrong pattern.
std::vector<metrics::RoutePattern> PatternsOf(const http::Router& router) {
  std::vector<metrics::RoutePattern> out;
  for (const auto& r : router.Routes()) out.push_back({r.method, r.path});
  return out;
}

// Fits a family with one unlabelled sample. A second call with the same name would repeat the
// header, so labelled families call Family() once and Sample() for each label set.
void Gauge(metrics::Exposition& out, std::string_view name, std::string_view help, double value) {
  out.Family(name, help, "gauge");
  out.Sample(name, value);
}

void Counter(metrics::Exposition& out, std::string_view name, std::string_view help,
             double value) {
  out.Family(name, help, "counter");
  out.Sample(name, value);
}

void WriteServer(metrics::Exposition& out, const http::Server* server) {
  // The pointer is null until SetServer() is called; a scrape before that leaves the HTTP server
  // families out instead of reporting zeros.
  if (server == nullptr) return;
  const http::ServerStats s = server->Stats();
  Gauge(out, "lumenvale_http_requests_in_flight", "Requests being handled now.", s.in_flight);
  Gauge(out, "lumenvale_http_open_connections", "Client connections open now.",
        s.open_connections);
  Counter(out, "lumenvale_http_requests_refused_total",
          "Requests answered 503 by the in-flight cap.", static_cast<double>(s.refused));
}

void WritePool(metrics::Exposition& out, const db::Pool& pool) {
  // One snapshot serves the whole function, so the figures agree: with 8 open and 3 idle, 5 are
  // reported in use.
  const db::PoolStats p = pool.Stats();
  Gauge(out, "lumenvale_db_healthy", "1 while the database answers the health check.",
        db::DBHealthy() ? 1 : 0);
  Gauge(out, "lumenvale_db_pool_size", "Most connections the pool opens.", p.size);
  Gauge(out, "lumenvale_db_pool_connections_in_use", "Connections lent out now.", p.open - p.idle);
  Gauge(out, "lumenvale_db_pool_connections_idle", "Open connections waiting to be lent.", p.idle);
  Gauge(out, "lumenvale_db_pool_waiting", "Callers waiting for a connection now.", p.waiting);
  Counter(out, "lumenvale_db_pool_waits_total", "Acquisitions that had to wait.",
          static_cast<double>(p.waits));
  Counter(out, "lumenvale_db_pool_wait_timeouts_total", "Waits that gave up.",
          static_cast<double>(p.timeouts));
  Counter(out, "lumenvale_db_pool_wait_seconds_total", "Time spent waiting for a connection.",
          p.wait_seconds);
}

void WriteSessions(metrics::Exposition& out, const session::StoreMetrics& s) {
  out.Family("lumenvale_session_store", "Where login sessions are kept now (1 for the mode).",
             "gauge");
  // Both modes are written on every scrape, so a switch from Redis to memory shows as one series
  // dropping to 0 and the other rising to 1, with neither disappearing.
  out.Sample("lumenvale_session_store", {{"mode", "redis"}}, s.Type == "redis" ? 1 : 0);
  out.Sample("lumenvale_session_store", {{"mode", "memory"}}, s.Type == "memory" ? 1 : 0);
  Gauge(out, "lumenvale_session_store_degraded",
        "1 while Redis is configured but sessions fell back to memory.", s.Degraded ? 1 : 0);
  Gauge(out, "lumenvale_sessions_active", "Sessions held (-1: the store cannot count cheaply).",
        static_cast<double>(s.ActiveCount));
}

// Writes samples only. It runs once per cache, and Scrape() has already written the header they
// share.
void WriteCache(metrics::Exposition& out, std::string_view cache, cache::CacheStats s) {
  out.Sample("lumenvale_cache_requests_total", {{"cache", cache}, {"result", "hit"}},
             static_cast<double>(s.hits));
  out.Sample("lumenvale_cache_requests_total", {{"cache", cache}, {"result", "miss"}},
             static_cast<double>(s.misses));
}

}  // namespace

// The route patterns are read once, here, so a route registered later gets no entry.
SiteMetrics::SiteMetrics(const http::Router& router, db::Pool& pool, const Application& app)
    : requests_(PatternsOf(router)), pool_(pool), app_(app) {}

std::string SiteMetrics::Scrape() const {
  metrics::Exposition out;
  requests_.Write(out);
  // Loaded once and passed on, so the null check and the reads that follow use the same pointer
  // even if SetServer() runs meanwhile.
  WriteServer(out, server_.load());
  WritePool(out, pool_);
  WriteSessions(out, app_.SessionStoreMetrics());
  out.Family("lumenvale_cache_requests_total", "Cache reads, answered from the cache or loaded.",
             "counter");
  WriteCache(out, "home_page", app_.HomePageCacheStats());
  WriteCache(out, "post_ids", app_.ListingCacheStats());
  Gauge(out, "lumenvale_rate_limiter_keys", "Keys the login and sensitive limiters hold.",
        static_cast<double>(app_.RateLimiterKeys()));
  Counter(out, "lumenvale_rate_limiter_refusals_total", "Attempts refused by the limiters.",
          static_cast<double>(app_.RateLimiterRefusals()));
  Counter(out, "lumenvale_scheduler_runs_total", "Passes of the publish scheduler.",
          static_cast<double>(app_.SchedulerRuns()));
  Counter(out, "lumenvale_scheduler_failures_total",
          "Failed scans and publications of the publish scheduler.",
          static_cast<double>(app_.SchedulerFailures()));
  metrics::WriteProcessMetrics(out);
  return out.text();
}

// The handler keeps a reference, so the metrics object must outlive the router.
void RegisterMetricsRoute(http::Router& router, const SiteMetrics& metrics) {
  router.GET("/metrics", {[&metrics](http::Context& c) {
               c.SetHeader("Cache-Control", "no-store");
               c.String(200, metrics.Scrape(), "text/plain; version=0.0.4; charset=utf-8");
             }});
}

}  // namespace lv::app
