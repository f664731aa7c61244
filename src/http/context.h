// The per-request context handed along the chain of guards and the handler.
//
// A Context belongs to one request and one thread; it is not shared. Guards
// call Next() to run the rest of the chain now, or Abort() to stop it; a
// handler that does neither lets the chain continue after it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "http/cookie.h"
#include "http/request.h"

namespace lv::http {

class Context;
using Handler = std::function<void(Context&)>;

// Renders a named page template with its page data (the active theme's
// template set). Implementations are safe for concurrent use.
class HtmlRenderer {
 public:
  virtual ~HtmlRenderer() = default;
  // Appends the page to `out`; an error names the template and line.
  // `base` (may be null): shared values read for keys `data` lacks.
  virtual Result<void> Render(const std::string& name, const nlohmann::json& data,
                              const nlohmann::json* base, std::string* out) const = 0;
};
using HandlerChain = std::vector<Handler>;

// Values of the per-request bag. Readers ask for the type they expect and
// treat any other type as absent.
using Value = std::variant<std::monostate, std::string, bool, std::int64_t, std::uint64_t>;

class Context {
 public:
  explicit Context(Request request);

  Request& request() { return request_; }
  const Request& request() const { return request_; }
  Response& response() { return response_; }
  const Response& response() const { return response_; }

  // --- the chain --------------------------------------------------------
  void SetChain(std::shared_ptr<const HandlerChain> chain);
  // Runs the remaining handlers in order until one aborts.
  void Next();
  // Stops the chain: no later handler runs.
  void Abort();
  bool IsAborted() const { return aborted_; }

  // --- the key/value bag -------------------------------------------------
  void Set(const std::string& key, Value value);
  // nullptr when absent.
  const Value* Get(std::string_view key) const;
  template <class T>
  std::optional<T> GetAs(std::string_view key) const {
    const Value* v = Get(key);
    if (v == nullptr) return std::nullopt;
    if (const T* t = std::get_if<T>(v)) return *t;
    return std::nullopt;
  }
  std::string GetString(std::string_view key) const { return GetAs<std::string>(key).value_or(""); }

  // --- request values ------------------------------------------------------
  // A path parameter (":id", "*filepath"), decoded; empty when absent.
  std::string_view Param(std::string_view name) const;
  void SetParams(std::vector<std::pair<std::string, std::string>> params) {
    params_ = std::move(params);
  }
  // The matched route's position in the router's table (its pattern, for
  // metrics: never the raw path); -1 when no route matched.
  int route_index() const { return route_index_; }
  void SetRouteIndex(int index) { route_index_ = index; }
  // The first value of a query parameter, decoded; nullopt when absent.
  std::optional<std::string> Query(std::string_view name) const;
  std::string QueryOr(std::string_view name, std::string fallback) const {
    return Query(name).value_or(std::move(fallback));
  }
  std::optional<std::string> CookieValue(std::string_view name) const;
  // The connection's peer address (a proxy's, behind one).
  const std::string& RemoteAddr() const { return request_.remote_addr; }
  // The client's address with trusted proxies resolved (the server fills
  // request().client_ip); the peer address when that is empty.
  const std::string& ClientIP() const {
    return request_.client_ip.empty() ? request_.remote_addr : request_.client_ip;
  }

  // --- answers -------------------------------------------------------------
  void SetCookie(const Cookie& cookie);
  void SetHeader(std::string_view name, std::string value);
  void Status(int status) { response_.status = status; }
  void String(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  // Serialises `body` (invalid UTF-8 in user text is replaced, never thrown).
  void JSON(int status, const nlohmann::json& body);
  void Redirect(int status, std::string location);
  // Renders the page template `name` with `data` as text/html. A render
  // failure is logged and answered 500 with no body.
  // `base` (may be null, must outlive the call) holds values shared by
  // many requests, such as a cached list, read where `data` lacks a key.
  void HTML(int status, const std::string& name, const nlohmann::json& data,
            const nlohmann::json* base = nullptr);
  void SetRenderer(const HtmlRenderer* renderer) { renderer_ = renderer; }
  void AbortWithStatus(int status);
  void AbortWithJSON(int status, const nlohmann::json& body);

  // True once a handler has chosen an answer (status or body written).
  bool Written() const { return written_; }

 private:
  Request request_;
  Response response_;
  std::vector<std::pair<std::string, std::string>> params_;
  int route_index_ = -1;
  std::vector<std::pair<std::string, Value>> bag_;
  std::shared_ptr<const HandlerChain> chain_;
  std::size_t index_ = 0;  // next handler to run
  bool aborted_ = false;
  bool written_ = false;
  const HtmlRenderer* renderer_ = nullptr;
};

}  // namespace lv::http
