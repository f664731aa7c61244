// The HTTP/1.1 server on Boost.Beast.
//
// Threading: one io_context run by `threads` threads. Handlers run inline on
// those threads and may block on PostgreSQL or Redis; CPU-heavy work takes a
// permit from lv::CpuGate so it cannot occupy every thread. Beyond
// `max_in_flight` requests being handled at once, new requests are answered
// 503 at once.
//
// Limits: header size, body size (larger where a route declares it), read and
// write timeouts (slow clients cannot pin a connection), idle keep-alive
// timeout and requests per connection.
//
// Every request is handled inside the recovery layer (an exception answers
// 500 with no body and is logged) and gets one access line on stdout.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/client_ip.h"
#include "http/router.h"

namespace lv::http {

struct ServerOptions {
  std::string address = "0.0.0.0";
  std::string port = "8080";
  int threads = 0;          // 0: 4 per core, at least 8
  int max_in_flight = 0;    // 0: 1024
  int max_connections = 0;  // open connections at once; 0: 10000
  std::size_t header_limit = 16 * 1024;
  // The ordinary body limit; routes may declare a larger one (BodyLimit).
  std::size_t body_limit = 1 << 20;
  std::chrono::seconds read_timeout{30};   // one whole request
  // A gated request holding its place while no body bytes arrive for this
  // long gives the place up (and its connection is closed).
  std::chrono::milliseconds body_stall_timeout{5000};
  std::chrono::seconds write_timeout{30};  // one whole response
  std::chrono::seconds idle_timeout{75};   // between keep-alive requests
  int max_requests_per_connection = 1000;
  bool access_log = true;
  // Peers whose X-Forwarded-For names the client; empty trusts nobody.
  TrustedProxies trusted_proxies;
  // Called after each request with its answer's status and the time it
  // took (metrics); runs on the request's thread, so it must be cheap.
  std::function<void(const Context&, int status, std::chrono::steady_clock::duration)> observer;
};

struct ServerStats {
  int in_flight = 0;
  int open_connections = 0;
  std::uint64_t refused = 0;  // answered 503 by the in-flight cap
};

class Server {
 public:
  Server(const Router& router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. Returns the error when the address cannot be bound.
  [[nodiscard]] Result<void> Listen();
  // The bound port (useful when listening on port "0").
  unsigned short port() const;
  // Serves until Stop(); the calling thread serves too.
  void Run();
  // Stops serving: Run() returns once the threads have finished.
  void Stop();
  // Stops accepting, closes idle connections, lets requests in flight
  // finish (their connections close after the answer), and stops serving
  // once all are done or `bound` has passed. Safe from any thread.
  void Shutdown(std::chrono::milliseconds bound);
  // On the first SIGTERM or SIGINT: `on_signal()`, then Shutdown(bound). A
  // second signal during the drain ends the process at once.
  void ShutdownOnSignals(std::chrono::milliseconds bound, std::function<void()> on_signal);

  ServerStats Stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Handles one parsed request outside the network: dispatch through the
// router inside the recovery layer. The server calls this; tests may too.
void HandleRequest(const Router& router, Context& ctx);

}  // namespace lv::http
