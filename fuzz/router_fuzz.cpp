// libFuzzer target for the router: a request target is split, decoded and
// matched against a table with static, parameter and catch-all routes.
// Properties: a decoded path escapes back to itself, every parameter is
// part of the decoded path, and query values decode after escaping to
// themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/context.h"
#include "http/request.h"
#include "http/router.h"

namespace {

const lv::http::Router& TheRouter() {
  static const auto* router = [] {
    auto* r = new lv::http::Router();
    auto ok = [](lv::http::Context& c) { c.String(200, "ok"); };
    r->GET("/", {ok});
    r->GET("/posts", {ok});
    r->GET("/posts/:id", {ok});
    r->GET("/posts/:id/comments/:cid", {ok});
    r->POST("/posts/upload-image", {ok});
    r->GET("/tags/:slug", {ok});
    r->GET("/static/*filepath", {ok});
    r->GET("/admin/", {ok});
    return r;
  }();
  return *router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  namespace http = lv::http;
  std::string_view target(reinterpret_cast<const char*>(bytes), size);
  http::Request req;
  req.method = size % 2 == 0 ? "GET" : "POST";
  req.target = std::string(target);
  if (!http::SplitTarget(target, &req.path, &req.raw_query)) return 0;

  std::string again_path, again_query;
  if (!http::SplitTarget(http::PathEscape(req.path), &again_path, &again_query) ||
      again_path != req.path) {
    __builtin_trap();
  }
  auto value = http::PercentDecode(http::QueryEscape(req.path), true);
  if (!value || *value != req.path) __builtin_trap();

  if (req.path.empty() || req.path.front() != '/') return 0;
  http::Context ctx(req);
  TheRouter().Dispatch(ctx);
  for (const char* name : {"id", "cid", "slug", "filepath"}) {
    std::string_view param = ctx.Param(name);
    if (!param.empty() && req.path.find(param) == std::string::npos) __builtin_trap();
  }
  (void)ctx.Query("q");
  (void)ctx.Query("page");
  return 0;
}
