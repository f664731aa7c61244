/*
 * Stores routes in a tree keyed by path segment and runs the handler chain of the route that a
 * request matches. The group methods put the group's guards before the route's handlers and join
 * the prefixes, then pass the finished chain to AddRoute, which grows the tree. BodyLimitFor,
 * RunGuards and Dispatch all look routes up through Find, so the body limit, the early guard pass
 * and the final handling agree on the route. Lookups take no lock and read the tree as it stands,
 * so registration must be over before requests arrive.
 */
#include "http/router.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace lv::http {

struct Router::Node {
  // The transparent std::less<> lets lookups use a string_view without building a string.
  std::map<std::string, std::unique_ptr<Node>, std::less<>> statics;
  std::unique_ptr<Node> param;  // ":name"
  // The name sits on the parent, beside the edge it labels, so all routes passing through this
  // position share it.
  std::string param_name;
  std::unique_ptr<Node> catch_all;  // "*name", always a leaf
  std::string catch_all_name;
  struct Route {
    std::shared_ptr<const HandlerChain> chain;
    std::shared_ptr<const HandlerChain> guards;  // gated routes only
    BodyLimit body_limit;
    int index = -1;  // in routes_
  };
  std::map<std::string, Route, std::less<>> methods;
};

// What Walk copies out of the tree for one request. The chains are shared, not cloned, and params
// follow the order of the path.
struct Router::Match {
  std::shared_ptr<const HandlerChain> chain;
  std::shared_ptr<const HandlerChain> guards;
  BodyLimit body_limit;
  int index = -1;
  std::vector<std::pair<std::string, std::string>> params;
};

namespace {

std::vector<std::string_view> Segments(std::string_view path) {
  // "/a/b/" -> {"a", "b", ""}: a trailing slash is a final empty segment,
  // which keeps "/admin" and "/admin/" distinct routes.
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Pushing before testing for the end means there is always at least one segment: "/" gives {""}.
  // The views point into the caller's string, which must outlive them.
  while (true) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

std::string JoinPaths(std::string_view prefix, std::string_view path) {
  // An empty path registers the prefix itself, and returning here keeps the front() calls below
  // valid. Otherwise exactly one slash joins the parts: "/api/" + "/x" and "/api" + "x" both give
  // "/api/x".
  if (path.empty()) return std::string(prefix);
  std::string out(prefix);
  if (!out.empty() && out.back() == '/' && path.front() == '/') out.pop_back();
  if ((out.empty() || out.back() != '/') && path.front() != '/') out.push_back('/');
  out += path;
  return out;
}

}  // namespace

// --- groups -------------------------------------------------------------------

RouterGroup RouterGroup::Group(std::string_view prefix, std::initializer_list<Handler> guards) {
  HandlerChain chain = guards_;
  chain.insert(chain.end(), guards.begin(), guards.end());
  return RouterGroup(router_, JoinPaths(prefix_, prefix), std::move(chain));
}

void RouterGroup::Use(std::initializer_list<Handler> guards) {
  guards_.insert(guards_.end(), guards.begin(), guards.end());
}

void RouterGroup::Handle(std::string_view method, std::string_view path,
                         std::initializer_list<Handler> chain) {
  HandlerChain full = guards_;
  full.insert(full.end(), chain.begin(), chain.end());
  router_->AddRoute(method, JoinPaths(prefix_, path), std::move(full));
}

void RouterGroup::POST(std::string_view p, BodyLimit limit, std::initializer_list<Handler> c) {
  HandlerChain full = guards_;
  full.insert(full.end(), c.begin(), c.end());
  // guards_.size() marks where the guards end. With two guards and three handlers in `c`, the
  // chain has five entries and RunGuards runs the first two; a check passed in `c` waits for the
  // full chain.
  router_->AddRoute("POST", JoinPaths(prefix_, p), std::move(full), limit, guards_.size());
}
void RouterGroup::PUT(std::string_view p, BodyLimit limit, std::initializer_list<Handler> c) {
  HandlerChain full = guards_;
  full.insert(full.end(), c.begin(), c.end());
  router_->AddRoute("PUT", JoinPaths(prefix_, p), std::move(full), limit, guards_.size());
}

void RouterGroup::GET(std::string_view p, std::initializer_list<Handler> c) { Handle("GET", p, c); }
void RouterGroup::HEAD(std::string_view p, std::initializer_list<Handler> c) {
  Handle("HEAD", p, c);
}
void RouterGroup::POST(std::string_view p, std::initializer_list<Handler> c) {
  Handle("POST", p, c);
}
void RouterGroup::PUT(std::string_view p, std::initializer_list<Handler> c) { Handle("PUT", p, c); }
void RouterGroup::DELETE(std::string_view p, std::initializer_list<Handler> c) {
  Handle("DELETE", p, c);
}
void RouterGroup::PATCH(std::string_view p, std::initializer_list<Handler> c) {
  Handle("PATCH", p, c);
}

// --- router ---------------------------------------------------------------------

Router::Router() : RouterGroup(this, "", {}), root_(std::make_unique<Node>()) {}
// Defined here because destroying root_ needs the complete Node, which the header only declares.
Router::~Router() = default;

void Router::AddRoute(std::string_view method, const std::string& path, HandlerChain chain,
                      BodyLimit body_limit, std::size_t guard_count) {
  if (path.empty() || path.front() != '/') {
    throw std::invalid_argument("route path must begin with '/': " + path);
  }
  Node* node = root_.get();
  for (std::string_view seg : Segments(path)) {
    if (!seg.empty() && seg.front() == ':') {
      if (!node->param) node->param = std::make_unique<Node>();
      // Routes through this position share one child node, so "/posts/:id" and "/posts/:slug/edit"
      // cannot coexist.
      if (!node->param_name.empty() && node->param_name != seg.substr(1)) {
        throw std::invalid_argument("conflicting parameter names in " + path);
      }
      node->param_name = std::string(seg.substr(1));
      node = node->param.get();
    } else if (!seg.empty() && seg.front() == '*') {
      if (!node->catch_all) node->catch_all = std::make_unique<Node>();
      node->catch_all_name = std::string(seg.substr(1));
      node = node->catch_all.get();
      break;  // a catch-all ends the pattern
    } else {
      auto& child = node->statics[std::string(seg)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
  }
  // Checked before anything is recorded, so a rejected duplicate leaves the existing route and
  // routes_ as they were.
  if (node->methods.contains(method)) {
    throw std::invalid_argument("duplicate route " + std::string(method) + " " + path);
  }
  std::shared_ptr<const HandlerChain> guards;
  if (body_limit.admission != nullptr) {
    // The guards must be copied out before the chain is moved from below. The min keeps the end
    // iterator inside the chain.
    guard_count = std::min(guard_count, chain.size());
    guards = std::make_shared<const HandlerChain>(chain.begin(),
                                                  chain.begin() + static_cast<long>(guard_count));
  }
  // The index is the size of routes_ before the push_back below, so it equals the route's position
  // there; the first route gets 0.
  node->methods[std::string(method)] = {std::make_shared<const HandlerChain>(std::move(chain)),
                                        std::move(guards), body_limit,
                                        static_cast<int>(routes_.size())};
  largest_body_limit_ = std::max(largest_body_limit_, body_limit.bytes);
  any_body_rule_ = any_body_rule_ || body_limit.bytes > 0 || body_limit.admission != nullptr;
  routes_.push_back({std::string(method), path});
}

std::vector<Router::RouteInfo> Router::Routes() const { return routes_; }

namespace {

// Depth-first search with backtracking, so "/posts/upload-image" (static)
// and "/posts/:id/..." coexist.
template <class NodeT, class MatchT>
bool Walk(const NodeT* node, const std::vector<std::string_view>& segs, std::size_t i,
          std::string_view method, std::string_view path, std::size_t offset, MatchT* m) {
  // A node that lacks the method is a dead end like a missing segment, so the callers go on to try
  // their other branches.
  if (i == segs.size()) {
    auto it = node->methods.find(method);
    if (it == node->methods.end()) return false;
    m->chain = it->second.chain;
    m->guards = it->second.guards;
    m->body_limit = it->second.body_limit;
    m->index = it->second.index;
    return true;
  }
  std::string_view seg = segs[i];
  std::size_t next_offset = offset + 1 + seg.size();  // skip "/" + segment
  if (auto it = node->statics.find(seg); it != node->statics.end()) {
    if (Walk(it->second.get(), segs, i + 1, method, path, next_offset, m)) return true;
  }
  // A parameter never binds an empty segment, so "/posts/" does not match "/posts/:id".
  if (node->param && !seg.empty()) {
    m->params.emplace_back(node->param_name, std::string(seg));
    if (Walk(node->param.get(), segs, i + 1, method, path, next_offset, m)) return true;
    // Undoes this level's binding, so a failed branch leaves no stray parameter for the catch-all
    // or for the caller's next try.
    m->params.pop_back();
  }
  if (node->catch_all) {
    auto it = node->catch_all->methods.find(method);
    if (it != node->catch_all->methods.end()) {
      m->params.emplace_back(node->catch_all_name, std::string(path.substr(offset)));
      m->chain = it->second.chain;
      m->guards = it->second.guards;
      m->body_limit = it->second.body_limit;
      m->index = it->second.index;
      return true;
    }
  }
  return false;
}

std::string TrailingSlashAlternative(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') return std::string(path.substr(0, path.size() - 1));
  return std::string(path) + "/";
}

}  // namespace

bool Router::Find(std::string_view method, std::string_view path, Match* match) const {
  // Segments would read "a" as "/a", and the offsets in Walk count a leading slash.
  if (path.empty() || path.front() != '/') return false;
  const auto segments = Segments(path);
  if (Walk(root_.get(), segments, 0, method, path, 0, match)) return true;
  // HEAD is answered wherever GET is, by the GET chain: the server sends its
  // headers without the body.
  if (method != "HEAD") return false;
  *match = Match{};
  // This second search starts only after the whole tree failed for HEAD, so a HEAD catch-all wins
  // over a more specific GET route.
  return Walk(root_.get(), segments, 0, std::string_view("GET"), path, 0, match);
}

BodyLimit Router::BodyLimitFor(std::string_view method, std::string_view path) const {
  if (!any_body_rule_) return {};  // no lookup on sites that declare none
  Match match;
  return Find(method, path, &match) ? match.body_limit : BodyLimit{};
}

bool Router::RunGuards(Context& ctx) const {
  const Request& req = ctx.request();
  Match match;
  // An unmatched path passes here too; Dispatch later gives it the redirect or the 404.
  if (!Find(req.method, req.path, &match) || !match.guards) return true;
  ctx.SetRenderer(renderer_);
  ctx.SetParams(std::move(match.params));
  ctx.SetRouteIndex(match.index);
  ctx.SetChain(match.guards);
  ctx.Next();
  // Only an abort counts as refusal: a guard that writes an answer without aborting lets the
  // request go on.
  return !ctx.IsAborted();
}

void Router::Dispatch(Context& ctx) const {
  // Set before the lookup so that the 404 chain has the renderer as well.
  ctx.SetRenderer(renderer_);
  const Request& req = ctx.request();
  Match match;
  if (Find(req.method, req.path, &match)) {
    ctx.SetParams(std::move(match.params));
    ctx.SetRouteIndex(match.index);
    ctx.SetChain(match.chain);
    ctx.Next();
    return;
  }

  // The root has no useful alternative, as adding a slash would give "//".
  if (req.path != "/") {
    std::string alt = TrailingSlashAlternative(req.path);
    Match alt_match;
    if (Find(req.method, alt, &alt_match)) {
      // One leading slash only: "//host/" must never become a
      // protocol-relative redirect to another site.
      std::size_t first = alt.find_first_not_of('/');
      std::string location = "/";
      // `alt` is decoded, so it is escaped again, while the raw query is still encoded and goes in
      // unchanged. For "//host" the alternative "//host/" becomes "/host/".
      if (first != std::string::npos) location += PathEscape(std::string_view(alt).substr(first));
      if (!req.raw_query.empty()) location.append("?").append(req.raw_query);
      const bool safe = req.method == "GET" || req.method == "HEAD";
      // 307 makes the client repeat the same method and body, whereas many clients turn a POST
      // into a GET after a 301.
      ctx.Redirect(safe ? 301 : 307, std::move(location));
      return;
    }
  }

  // A fresh copy per request, since guards_ is shared between threads. The 404 handler goes last,
  // so a guard can answer first and abort.
  auto chain = std::make_shared<HandlerChain>(guards_);
  chain->push_back([](Context& c) { c.String(404, "404 page not found"); });
  ctx.SetChain(std::move(chain));
  ctx.Next();
}

}  // namespace lv::http
