#include "http/server.h"

#include <absl/time/clock.h>
#include <absl/time/time.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <thread>

#include "base/local_time.h"
#include "base/log.h"
#include "http/admission.h"

namespace lv::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct Server::Impl {
  Impl(const Router& r, ServerOptions o) : router(r), options(std::move(o)), acceptor(ioc) {}

  const Router& router;
  ServerOptions options;
  net::io_context ioc;
  tcp::acceptor acceptor;
  // Requests between the increment and the decrement in OnRequest, refused ones included, so it
  // can briefly stand above max_in_flight.
  std::atomic<int> in_flight{0};
  // Raised by the Session constructor and lowered by its destructor, so zero tells WaitDrained
  // that no Session object is left.
  std::atomic<int> open_connections{0};
  std::atomic<std::uint64_t> refused{0};
  // Shutdown: no new connections, idle ones closed, busy ones closed after
  // their answer; serving stops when none is left or at the deadline.
  std::atomic<bool> draining{false};
  std::mutex sessions_mu;
  std::unordered_map<const void*, std::function<void()>> close_if_idle;  // guarded by sessions_mu
  net::steady_timer drain_timer{ioc};
  std::chrono::steady_clock::time_point drain_deadline;
  std::unique_ptr<net::signal_set> signals;
  std::mutex access_log_mu;
  // Accept errors (out of file descriptors, say) wait before the next try
  // instead of spinning a thread; the pause doubles up to a second.
  net::steady_timer accept_pause{ioc};
  std::chrono::milliseconds accept_backoff{0};

  void Accept();
  void OnAcceptError(const beast::error_code& ec);
  void BeginDrain(std::chrono::milliseconds bound);
  void WaitDrained();
  void WriteAccessLine(const Request& req, int status, std::chrono::steady_clock::duration took);
};

namespace {

constexpr const char* kBusy = "服务繁忙，请稍后再试";

using WireRequest = bhttp::request<bhttp::string_body>;
using WireResponse = bhttp::response<bhttp::string_body>;

// Header values never carry line breaks onto the wire.
std::string HeaderSafe(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    // Dropping the line breaks joins the parts: "a\r\nb" becomes "ab", so a value cannot start a
    // header line of its own.
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

// Copies the parsed message into a Request that no longer depends on the parser. A path that is
// empty or does not begin with '/' clears *valid, yet the Request is still filled in, because the
// access line needs it.
Request ToRequest(const WireRequest& wire, const std::string& remote, const TrustedProxies& proxies,
                  bool* valid) {
  Request req;
  req.method = std::string(wire.method_string());
  req.target = std::string(wire.target());
  *valid = SplitTarget(req.target, &req.path, &req.raw_query) && !req.path.empty() &&
           req.path.front() == '/';
  for (const auto& field : wire) {
    req.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  req.body = wire.body();
  req.remote_addr = remote;
  // Comes last because ClientIP is given the request with its headers and peer address already in
  // place.
  req.client_ip = ClientIP(req, proxies);
  return req;
}

std::shared_ptr<WireResponse> ToWire(const Response& res, unsigned version, bool keep_alive) {
  auto wire = std::make_shared<WireResponse>(static_cast<bhttp::status>(res.status), version);
  for (const auto& h : res.headers) {
    // insert, unlike set, keeps repeated names, so two Set-Cookie headers both reach the client.
    wire->insert(HeaderSafe(h.name), HeaderSafe(h.value));
  }
  wire->keep_alive(keep_alive);
  if (res.head_only) {
    // A HEAD answer states the length the body would have had but carries no body; prepare_payload
    // would announce 0 here.
    wire->content_length(res.body.size());
  } else {
    wire->body() = res.body;
    wire->prepare_payload();
  }
  return wire;
}

// Runs `body` (handlers of ctx's request); an exception is logged and
// answered 500 with no body. False when one was thrown.
bool RunRecovered(Context& ctx, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    log::Printf("[Recovery] 处理请求时发生异常 {} {}: {}", ctx.request().method,
                log::Quote(ctx.request().path), e.what());
  } catch (...) {
    log::Printf("[Recovery] 处理请求时发生未知异常 {} {}", ctx.request().method,
                log::Quote(ctx.request().path));
  }
  ctx.response() = Response{};
  ctx.response().status = 500;
  return false;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, Server::Impl& server)
      : server_(server), options_(server.options), stream_(std::move(socket)) {
    server_.open_connections.fetch_add(1);
    beast::error_code ec;
    // The peer may already be gone; remote_ then stays empty and the first read reports the
    // failure.
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
  }

  ~Session() {
    {
      std::lock_guard lock(server_.sessions_mu);
      // The table is keyed by address, so the entry must go before a new Session can be allocated
      // at the same place.
      server_.close_if_idle.erase(this);
    }
    server_.open_connections.fetch_sub(1);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Separate from the constructor because shared_from_this() works only once a shared_ptr owns the
  // object. The table gets a weak pointer, so being listed does not keep a finished session alive.
  void Start() {
    {
      // A drain closes this connection when it is not serving a request.
      std::weak_ptr<Session> self = shared_from_this();
      std::lock_guard lock(server_.sessions_mu);
      server_.close_if_idle[this] = [self] {
        if (auto s = self.lock()) {
          // The drain calls this from another strand or none, while busy_ belongs to this one, so
          // the check has to run here. A busy session is left alone and closes itself in OnWrite.
          net::dispatch(s->stream_.get_executor(), [s] {
            if (!s->busy_) s->Close();
          });
        }
      };
    }
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&Session::ReadHeader, shared_from_this()));
  }

 private:
  void ReadHeader() {
    busy_ = false;
    // Catches a session that registered after BeginDrain copied the table: draining is set before
    // that copy, so it is already visible here.
    if (server_.draining) return Close();
    // A Beast parser handles a single message, so each request needs a fresh one. buffer_ is kept,
    // as it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(options_.header_limit));
    // The parser checks a Content-Length as soon as the header is complete,
    // before the route is known: arm it with the largest limit any route
    // declares, and hold each request to its route's own in OnHeader.
    parser_->body_limit(std::max(options_.body_limit, server_.router.LargestBodyLimit()));
    // The first request on a connection gets read_timeout for its header (30 s by default); later
    // ones may sit idle for idle_timeout (75 s).
    stream_.expires_after(served_ == 0 ? options_.read_timeout : options_.idle_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    if (ec) return FailRead(ec);
    busy_ = true;
    auto wire_target = parser_->get().target();
    std::string_view target(wire_target.data(), wire_target.size());
    std::string_view method(parser_->get().method_string());
    // The route is found by the decoded path, as the router will find it:
    // "/api/settings/%61vatar" is the avatar upload, limit and gate alike.
    std::string path, raw_query;
    BodyLimit rule;
    if (SplitTarget(target, &path, &raw_query)) rule = server_.router.BodyLimitFor(method, path);
    std::size_t limit = rule.bytes > 0 ? rule.bytes : options_.body_limit;
    if (auto length = parser_->content_length(); length && *length > limit) {
      return SendError(413, "请求体过大");
    }
    parser_->body_limit(limit);  // chunked bodies are counted as they arrive
    if (rule.admission != nullptr && !parser_->is_done()) {
      // Only a request its guards accept may take a place.
      if (!PassesGuards()) return;
      return WaitForPlace(*rule.admission);
    }
    ReadBody();
  }

  // Runs the gated route's guards on the headers; false when they refused
  // and their answer is on its way (the unread body closes the connection).
  bool PassesGuards() {
    bool valid = false;
    Request req = ToRequest(parser_->get(), remote_, options_.trusted_proxies, &valid);
    if (!valid) return true;  // answered 400 once the request is read
    req.body_pending = true;
    Context ctx(std::move(req));
    bool passed = false;
    const auto started = std::chrono::steady_clock::now();
    if (RunRecovered(ctx, [&] { passed = server_.router.RunGuards(ctx); }) && passed) return true;
    server_.WriteAccessLine(ctx.request(), ctx.response().status,
                            std::chrono::steady_clock::now() - started);
    keep_alive_ = false;
    Write(ToWire(ctx.response(), parser_->get().version(), false));
    return false;
  }

  // The body stays unread (in the client's socket) until the route's gate
  // lets this request in; a full line, or a wait as long as a whole
  // request may take, is answered 503.
  void WaitForPlace(Admission& gate) {
    // Set before Enter, since the gate may grant the place during that call. Whichever of
    // OnAdmitted and the timer runs first clears the flag, and the other then does nothing.
    waiting_ = true;
    std::weak_ptr<Session> weak = shared_from_this();
    bool queued = gate.Enter([weak](Admission::Ticket ticket) {
      // A session that is gone hands the place straight back.
      if (auto self = weak.lock()) {
        // Posting moves the grant onto the session's strand and keeps OnAdmitted from running
        // inside WaitForPlace, before the timer below is armed.
        net::post(self->stream_.get_executor(), [self, ticket = std::move(ticket)]() mutable {
          self->OnAdmitted(std::move(ticket));
        });
      }
    });
    if (!queued) return SendBusy();
    wait_timer_.expires_after(options_.read_timeout);
    wait_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelling cannot recall a timer handler that is already queued with success, so waiting_
      // is checked as well as ec.
      if (ec || !self->waiting_) return;
      self->waiting_ = false;
      self->SendBusy();
    });
  }

  void OnAdmitted(Admission::Ticket ticket) {
    if (!waiting_) return;  // gave up meanwhile: the ticket frees the place
    waiting_ = false;
    wait_timer_.cancel();
    ticket_ = std::move(ticket);
    body_deadline_ = std::chrono::steady_clock::now() + options_.read_timeout;
    ReadGatedBody();
  }

  void ReadBody() {
    // The clock starts afresh here, so time spent at the gate does not count against reading the
    // body.
    stream_.expires_after(options_.read_timeout);
    if (parser_->is_done()) return OnRequest();
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Session::OnBody, shared_from_this()));
  }

  // A gated body is read piece by piece: a client that holds its place and
  // stops sending loses it after body_stall_timeout, not the whole read
  // timeout.
  void ReadGatedBody() {
    if (parser_->is_done()) return OnRequest();
    const auto left = body_deadline_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Close();
    stream_.expires_after(std::min<std::chrono::steady_clock::duration>(
        options_.body_stall_timeout, left));
    bhttp::async_read_some(stream_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->FailRead(ec);
                             self->ReadGatedBody();
                           });
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (ec) return FailRead(ec);
    OnRequest();
  }

  void FailRead(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return SendError(413, "请求体过大");
    if (ec == bhttp::error::header_limit) return SendError(431, "请求头过大");
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof) {
      return Close();
    }
    // Anything else is a malformed request.
    SendError(400, "400 Bad Request");
  }

  // Answers a request that never reached a handler, then closes.
  void SendError(int status, std::string body, bool retry_later = false) {
    Response res;
    res.status = status;
    res.SetHeader("Content-Type", "text/plain; charset=utf-8");
    if (retry_later) res.SetHeader("Retry-After", "1");
    res.body = std::move(body);
    // With keep-alive off in the message, OnWrite closes the connection whatever keep_alive_ still
    // holds from an earlier request. This path writes no access line and does not call the
    // observer.
    Write(ToWire(res, 11, false));
  }

  void SendBusy() {
    // Refusals at a gate share this counter with those of the in-flight cap in OnRequest.
    server_.refused.fetch_add(1, std::memory_order_relaxed);
    SendError(503, kBusy, true);
  }

  void OnRequest() {
    stream_.expires_never();  // the handler may block; no timer meanwhile
    const WireRequest& wire = parser_->get();
    ++served_;
    // served_ already includes this request: with a maximum of 1000, the 1000th answer is the last
    // and closes the connection.
    bool keep_alive = wire.keep_alive() && served_ < options_.max_requests_per_connection;
    auto started = std::chrono::steady_clock::now();

    bool valid = false;
    Context ctx(ToRequest(wire, remote_, options_.trusted_proxies, &valid));
    int limit = options_.max_in_flight;
    // fetch_add returns the count before this request. With a limit of 1024, the request that sees
    // 1023 runs and the one that sees 1024 is refused. The decrement below covers all three
    // branches.
    if (server_.in_flight.fetch_add(1) >= limit) {
      server_.refused.fetch_add(1, std::memory_order_relaxed);
      ctx.String(503, kBusy);
      ctx.SetHeader("Retry-After", "1");
      keep_alive = false;
    } else if (!valid) {
      ctx.String(400, "400 Bad Request");
      keep_alive = false;
    } else {
      HandleRequest(server_.router, ctx);
    }
    server_.in_flight.fetch_sub(1);
    ticket_.reset();  // the gate's place is free once the handler is done

    if (ctx.request().method == "HEAD") ctx.response().head_only = true;
    const auto took = std::chrono::steady_clock::now() - started;
    server_.WriteAccessLine(ctx.request(), ctx.response().status, took);
    if (options_.observer) options_.observer(ctx, ctx.response().status, took);
    // Checked before the answer is built so that its headers tell the client the connection will
    // close.
    if (server_.draining) keep_alive = false;
    keep_alive_ = keep_alive;
    Write(ToWire(ctx.response(), wire.version(), keep_alive));
  }

  void Write(std::shared_ptr<WireResponse> res) {
    // async_write refers to the message without copying it, so the member must hold it until
    // OnWrite.
    response_ = std::move(res);
    stream_.expires_after(options_.write_timeout);
    bhttp::async_write(stream_, *response_,
                       beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    // A drain may have begun while the answer was being written, hence the second look at
    // draining.
    bool keep = response_ && response_->keep_alive() && keep_alive_ && !server_.draining;
    response_.reset();
    if (ec || !keep) return Close();
    ReadHeader();
  }

  // Closing aborts a pending read, whose handler comes back here through FailRead; errors are
  // ignored because the socket may already be shut.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  Server::Impl& server_;
  const ServerOptions& options_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<WireResponse> response_;
  net::steady_timer wait_timer_{stream_.get_executor()};
  Admission::Ticket ticket_;  // a place at the route's gate, while handled
  bool waiting_ = false;      // for a place at the gate
  std::chrono::steady_clock::time_point body_deadline_;  // of a gated body
  std::string remote_;
  int served_ = 0;
  bool keep_alive_ = false;
  bool busy_ = false;  // a request is being read, handled or answered
};

}  // namespace

void Server::Impl::Accept() {
  // The strand is what serialises a session's handlers while several threads run the io_context.
  // One accept is outstanding at a time, and closing the acceptor ends the loop with
  // operation_aborted.
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) return OnAcceptError(ec);
    accept_backoff = std::chrono::milliseconds(0);
    if (open_connections.load() >= options.max_connections) {
      // Beyond the cap a connection is closed at once: the client retries
      // later, and the ones being served keep their descriptors.
      beast::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    } else {
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept();
  });
}

void Server::Impl::OnAcceptError(const beast::error_code& ec) {
  // Starting from 0 the pauses are 10, 20, 40 and so on up to 640 ms, then 1000 ms. A successful
  // accept sets the value back to 0.
  accept_backoff = std::min(std::chrono::milliseconds(1000),
                            std::max(std::chrono::milliseconds(10), accept_backoff * 2));
  log::Printf("[HTTP] 接受连接失败，{}ms 后重试: {}", accept_backoff.count(), ec.message());
  accept_pause.expires_after(accept_backoff);
  accept_pause.async_wait([this](beast::error_code wait_ec) {
    // The acceptor can be closed when the timer has already expired and can no longer be
    // cancelled, so its state is checked too.
    if (wait_ec == net::error::operation_aborted || !acceptor.is_open()) return;
    Accept();
  });
}

void Server::Impl::WriteAccessLine(const Request& req, int status,
                                   std::chrono::steady_clock::duration took) {
  if (!options.access_log) return;
  double ms = std::chrono::duration<double, std::milli>(took).count();
  // The path only: query strings may carry tokens.
  std::string line =
      fmt::format("[HTTP] {} | {:3d} | {:>10.3f}ms | {:>15} | {:<7} {}\n",
                  absl::FormatTime("%Y/%m/%d - %H:%M:%S", absl::Now(), LocalZone()), status, ms,
                  req.remote_addr, HeaderSafe(req.method), log::Quote(req.path));
  // The line is formatted before the lock is taken, so threads wait only for the write itself and
  // lines do not mix.
  std::lock_guard lock(access_log_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void HandleRequest(const Router& router, Context& ctx) {
  (void)RunRecovered(ctx, [&] { router.Dispatch(ctx); });
}

Server::Server(const Router& router, ServerOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {
  auto& o = impl_->options;
  int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // 2 cores give 8 threads and 16 give 64. hardware_concurrency() may report 0, which is counted
  // as one core. The results are stored in the Impl because sessions and Run read them there.
  if (o.threads <= 0) o.threads = std::max(8, 4 * cores);
  if (o.max_in_flight <= 0) o.max_in_flight = 1024;
  if (o.max_connections <= 0) o.max_connections = 10000;
}

Server::~Server() { Stop(); }

Result<void> Server::Listen() {
  auto& o = impl_->options;
  beast::error_code ec;
  auto address = net::ip::make_address(o.address, ec);
  if (ec) return Fail("listen tcp " + o.address + ":" + o.port + ": " + ec.message());
  unsigned long port_number = 0;
  try {
    port_number = std::stoul(o.port);
  } catch (const std::exception&) {
    return Fail("listen tcp: address " + o.port + ": invalid port");
  }
  // Must precede the cast below, which would turn 70000 into 4464.
  if (port_number > 65535) return Fail("listen tcp: address " + o.port + ": invalid port");
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port_number));
  auto& acc = impl_->acceptor;
  acc.open(endpoint.protocol(), ec);
  // Lets a restarted server bind while old connections on the port linger in TIME_WAIT. Each step
  // runs only if the ones before succeeded, so ec keeps the first error.
  if (!ec) acc.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acc.bind(endpoint, ec);
  if (!ec) acc.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return Fail("listen tcp " + o.address + ":" + o.port + ": " + ec.message());
  }
  return {};
}

unsigned short Server::port() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::Run() {
  // Queued before run(), which would return at once if the io_context had no work.
  impl_->Accept();
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is one of the pool: 8 threads means 7 new ones.
  for (int i = 1; i < impl_->options.threads; ++i) {
    threads.emplace_back([this] { impl_->ioc.run(); });
  }
  impl_->ioc.run();
  for (auto& t : threads) t.join();
}

void Server::Impl::BeginDrain(std::chrono::milliseconds bound) {
  // Only the first call drains; a later one returns here and its bound is ignored.
  if (draining.exchange(true)) return;
  beast::error_code ec;
  acceptor.close(ec);
  accept_pause.cancel();
  // The closers are copied and called without the lock. One may drop the last reference to a
  // session, whose destructor takes sessions_mu again and would deadlock.
  std::vector<std::function<void()>> closers;
  {
    std::lock_guard lock(sessions_mu);
    for (const auto& [session, close] : close_if_idle) closers.push_back(close);
  }
  for (const auto& close : closers) close();
  drain_deadline = std::chrono::steady_clock::now() + bound;
  WaitDrained();
}

void Server::Impl::WaitDrained() {
  if (open_connections.load() == 0 || std::chrono::steady_clock::now() >= drain_deadline) {
    if (open_connections.load() > 0) {
      log::Printf("[HTTP] 等待超时，仍有 {} 个连接未结束", open_connections.load());
    }
    // An explicit stop is needed: at the deadline connections are still open, and the wait for a
    // second signal would also keep run() from returning.
    ioc.stop();
    return;
  }
  // Polls every 20 ms, so session destructors need not notify anyone when the count reaches zero.
  drain_timer.expires_after(std::chrono::milliseconds(20));
  drain_timer.async_wait([this](beast::error_code ec) {
    if (!ec) WaitDrained();
  });
}

void Server::Shutdown(std::chrono::milliseconds bound) {
  // Runs the drain on a serving thread; the bound is measured from when BeginDrain runs, not from
  // this call.
  net::post(impl_->ioc, [this, bound] { impl_->BeginDrain(bound); });
}

void Server::ShutdownOnSignals(std::chrono::milliseconds bound, std::function<void()> on_signal) {
  auto& signals = impl_->signals;
  signals = std::make_unique<net::signal_set>(impl_->ioc, SIGINT, SIGTERM);
  signals->async_wait([this, bound, on_signal](beast::error_code ec, int signal) {
    if (ec) return;
    log::Printf("[HTTP] 收到信号 {}，停止接收新连接，等待处理中的请求（最多 {} 秒）", signal,
                std::chrono::duration<double>(bound).count());
    if (on_signal) on_signal();
    impl_->BeginDrain(bound);
    // Armed after the drain has begun. _Exit skips destructors and exit handlers, so nothing still
    // blocked can delay the end.
    impl_->signals->async_wait([](beast::error_code again, int) {
      if (again) return;
      log::Line("[HTTP] 再次收到信号，立即退出");
      std::_Exit(1);
    });
  });
}

ServerStats Server::Stats() const {
  // Three separate loads, not one snapshot: the numbers may be from slightly different moments.
  return ServerStats{impl_->in_flight.load(), impl_->open_connections.load(),
                     impl_->refused.load()};
}

void Server::Stop() {
  net::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->accept_pause.cancel();
  });
  // Each run() returns after the handler it is in; unlike a drain, this does not wait for
  // unfinished answers.
  impl_->ioc.stop();
}

}  // namespace lv::http
