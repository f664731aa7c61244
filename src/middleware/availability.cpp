#include "middleware/availability.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/context_keys.h"
#include "common/page_data.h"
#include "common/session_cookie.h"
#include "db/health.h"
#include "http/answer.h"
#include "model/roles.h"

namespace lv::middleware {
namespace {

// The page shown while the database is down. Its styles sit in one <style>
// with the answer's CSP nonce: the policy refuses style="" attributes.
constexpr std::string_view kUnavailableHead = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>服务暂时不可用</title>
<style nonce=")";
constexpr std::string_view kUnavailableBody = R"(">
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#f5f5f5;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI','PingFang SC','Microsoft YaHei',sans-serif}
main{text-align:center;padding:40px 48px;background:#fff;border-radius:12px;box-shadow:0 2px 12px rgba(0,0,0,.08)}
h1{margin:0 0 12px;font-size:24px;color:#333}
p{margin:0;font-size:15px;color:#666}
</style>
</head>
<body>
<main>
<h1>服务暂时不可用</h1>
<p>数据库连接异常，请稍后刷新页面重试</p>
</main>
</body>
</html>
)";

std::string UnavailablePage(const http::Context& c) {
  // The nonce is Base64 from SecurityHeaders: nothing in it needs escaping.
  std::string page(kUnavailableHead);
  page += c.GetString(common::kCSPNonce);
  page += kUnavailableBody;
  return page;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

}  // namespace

bool IsStaticPath(std::string_view path) {
  return StartsWith(path, "/static/") || StartsWith(path, "/shared/") ||
         StartsWith(path, "/admin/static/") || StartsWith(path, "/api/");
}

http::Handler DBHealthGuard() {
  return [](http::Context& c) {
    if (db::DBHealthy()) return;
    if (IsStaticPath(c.request().path)) {
      http::AbortWithError(c, 503, "服务暂时不可用，请稍后重试");
      return;
    }
    c.String(503, UnavailablePage(c), "text/html; charset=utf-8");
    c.Abort();
  };
}

bool IsMaintenanceWhitelist(std::string_view path) {
  return path == "/auth/login" || StartsWith(path, "/api/auth/") || StartsWith(path, "/static/") ||
         StartsWith(path, "/shared/") || path == "/favicon.ico" || path == "/favicon.svg";
}

http::Handler MaintenanceMiddleware::Handler() {
  return [this](http::Context& c) {
    if (!settings_.IsMaintenanceEnabled()) return;
    const std::string& path = c.request().path;
    if (IsMaintenanceWhitelist(path)) return;
    auto sid = c.CookieValue(common::kSessionCookieName);
    if (sid && !sid->empty()) {
      auto s = sessions_.Validate(*sid);
      if (s && model::HasMinRole(s->Role, "owner")) return;
    }
    if (StartsWith(path, "/api/") || StartsWith(path, "/admin/api/")) {
      http::AbortWithError(c, 403, "社区正在维护中，仅站长可访问");
      return;
    }
    common::RedirectToLogin(c);
  };
}

}  // namespace lv::middleware
