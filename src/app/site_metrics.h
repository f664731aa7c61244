// The server's metrics in the Prometheus text format, served on their own
// listener (never the public one): requests and latency by route pattern,
// requests in flight and refused, the database pool, the session store,
// the caches, the rate limiter, the publish scheduler and the process.
// Everything but the request counters is read when scraped.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "http/context.h"
#include "metrics/request_metrics.h"

namespace lv::db {
class Pool;
}
namespace lv::http {
class Router;
class Server;
}  // namespace lv::http

namespace lv::app {

class Application;

class SiteMetrics {
 public:
  // `router` holds every route already; `app` and `pool` outlive this.
  SiteMetrics(const http::Router& router, db::Pool& pool, const Application& app);

  // The public server whose connections are reported; set once it exists.
  void SetServer(const http::Server* server) { server_.store(server); }

  // The public server's observer: one answered request.
  void Record(const http::Context& ctx, int status, std::chrono::steady_clock::duration took) {
    requests_.Record(ctx.route_index(), status, took);
  }

  std::string Scrape() const;

 private:
  metrics::RequestMetrics requests_;
  db::Pool& pool_;
  const Application& app_;
  std::atomic<const http::Server*> server_{nullptr};
};

// The metrics listener's router: GET /metrics and nothing else.
void RegisterMetricsRoute(http::Router& router, const SiteMetrics& metrics);

}  // namespace lv::app
