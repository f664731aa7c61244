// Routes requests to handler chains.
//
// Paths are made of static segments, ":name" parameters (one segment) and a
// final "*name" catch-all (the rest of the path, with its leading "/").
// Static segments win over parameters, parameters over catch-alls.
//
// Guards added with Use() apply to routes registered afterwards, and to the
// "not found" answer; so routes registered before the global guards (the
// static files) pass only what was installed before them. Groups copy their
// parent's guards when created and add their own.
//
// Dispatch:
//   * a matching route for the method runs its chain (HEAD without a route
//     of its own runs the GET route's: the server sends no body for HEAD);
//   * otherwise, if the same method matches with a trailing slash added or
//     removed, answer 301 (GET, HEAD) or 307 (other methods) to that form, before
//     any guard runs;
//   * otherwise the global guards run, then 404 "404 page not found". A path
//     that exists only for another method is also 404: there is no 405.
//
// A route may declare a larger request body than the server's ordinary
// limit (uploads), and a gate its requests pass before their body is read;
// the server asks BodyLimitFor() once the headers are in, so a path without
// such a route keeps the ordinary limit and is never held.
//
// Registration happens at start-up only; Dispatch is then safe to call from
// many threads at once.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace lv::http {

class Router;

class Admission;

// The largest request body a route accepts, when above the server's default,
// and the gate (if any) its requests wait at before the body is read.
struct BodyLimit {
  std::size_t bytes = 0;
  Admission* admission = nullptr;
};

class RouterGroup {
 public:
  // A child group: path prefix appended, this group's guards then `guards`.
  RouterGroup Group(std::string_view prefix, std::initializer_list<Handler> guards = {});
  // Adds guards to this group for routes registered after the call.
  void Use(std::initializer_list<Handler> guards);

  void GET(std::string_view path, std::initializer_list<Handler> chain);
  void HEAD(std::string_view path, std::initializer_list<Handler> chain);
  void POST(std::string_view path, std::initializer_list<Handler> chain);
  void PUT(std::string_view path, std::initializer_list<Handler> chain);
  void DELETE(std::string_view path, std::initializer_list<Handler> chain);
  void PATCH(std::string_view path, std::initializer_list<Handler> chain);
  void Handle(std::string_view method, std::string_view path, std::initializer_list<Handler> chain);
  // Routes whose requests carry uploads larger than the ordinary limit.
  void POST(std::string_view path, BodyLimit limit, std::initializer_list<Handler> chain);
  void PUT(std::string_view path, BodyLimit limit, std::initializer_list<Handler> chain);

  const std::string& prefix() const { return prefix_; }

 protected:
  RouterGroup(Router* router, std::string prefix, HandlerChain guards)
      : router_(router), prefix_(std::move(prefix)), guards_(std::move(guards)) {}

  Router* router_;
  std::string prefix_;
  HandlerChain guards_;
};

class Router : public RouterGroup {
 public:
  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Runs the matching chain for ctx.request(), as described above.
  void Dispatch(Context& ctx) const;

  // For a route with a gate: runs only its guards (the global ones and its
  // groups'), on a request whose body is not read yet, so that a request
  // they refuse never takes a place at the gate. True when they all
  // passed (or no gated route matches); otherwise ctx holds their answer.
  // The whole chain, guards included, runs again once the body is in.
  bool RunGuards(Context& ctx) const;

  // Registers a fully built chain (used by groups); its first
  // `guard_count` handlers are the guards.
  void AddRoute(std::string_view method, const std::string& path, HandlerChain chain,
                BodyLimit body_limit = {}, std::size_t guard_count = 0);

  // What the route for (method, path) declares; bytes 0 and no gate when no
  // route matches or it declares none.
  BodyLimit BodyLimitFor(std::string_view method, std::string_view path) const;
  // The largest limit any route declares (0: none).
  std::size_t LargestBodyLimit() const { return largest_body_limit_; }

  // The page renderer handed to every request's Context (may be null).
  void SetRenderer(const HtmlRenderer* renderer) { renderer_ = renderer; }

  // Every registered route, for tests that check the whole table.
  struct RouteInfo {
    std::string method;
    std::string path;
  };
  std::vector<RouteInfo> Routes() const;
  // The number of routes; a dispatched request's Context::route_index() is
  // below it, or -1 when no route matched.
  std::size_t RouteCount() const { return routes_.size(); }

  // The guards installed on the root group so far (the 404 chain uses them).
  const HandlerChain& global_guards() const { return guards_; }

 private:
  struct Node;
  struct Match;
  bool Find(std::string_view method, std::string_view path, Match* match) const;
  std::unique_ptr<Node> root_;
  std::vector<RouteInfo> routes_;  // registration order
  std::size_t largest_body_limit_ = 0;
  bool any_body_rule_ = false;  // some route declares a limit or a gate
  const HtmlRenderer* renderer_ = nullptr;
};

// A controller method as a route handler; the controller outlives the router.
template <class C>
Handler Bind(C& controller, void (C::*method)(Context&)) {
  return [&controller, method](Context& c) { (controller.*method)(c); };
}

}  // namespace lv::http
