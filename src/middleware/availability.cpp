#include "middleware/availability.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/context_keys.h"
#include "common/page_data.h"
#include "common/session_cookie.h"
#include "db/health.h"
#include "db/pool.h"
#include "http/answer.h"
#include "model/roles.h"

namespace lv::middleware {
namespace {

// A one-message page for answers given before any template (the database
// is down, the pool is full). Its styles sit in one <style> with the
// answer's CSP nonce: the policy refuses style="" attributes.
constexpr std::string_view kNoticeHead = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";
constexpr std::string_view kNoticeStyle = R"(</title>
<style nonce=")";
constexpr std::string_view kNoticeBody = R"(">
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#f5f5f5;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI','PingFang SC','Microsoft YaHei',sans-serif}
main{text-align:center;padding:40px 48px;background:#fff;border-radius:12px;box-shadow:0 2px 12px rgba(0,0,0,.08)}
h1{margin:0 0 12px;font-size:24px;color:#333}
p{margin:0;font-size:15px;color:#666}
</style>
</head>
<body>
<main>
<h1>)";
constexpr std::string_view kNoticeFoot = R"(</p>
</main>
</body>
</html>
)";

constexpr const char* kBusyMessage = "服务器繁忙，请稍后重试";

// `title` and `message` are this file's own constant texts.
std::string NoticePage(const http::Context& c, std::string_view title, std::string_view message) {
  // The nonce is Base64 from SecurityHeaders: nothing in it needs escaping.
  std::string page(kNoticeHead);
  page.append(title).append(kNoticeStyle).append(c.GetString(common::kCSPNonce));
  page.append(kNoticeBody).append(title).append("</h1>\n<p>").append(message);
  page.append(kNoticeFoot);
  return page;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

// A failure answered while the pool could not lend a connection says
// nothing about what was asked for (a post "not found", a save "failed"):
// the client is told to come back instead.
void AnswerBusy(http::Context& c) {
  c.SetHeader("Retry-After", "1");
  c.SetHeader("Cache-Control", "no-store");
  if (IsStaticPath(c.request().path) || StartsWith(c.request().path, "/admin/api/")) {
    http::AbortWithError(c, 503, kBusyMessage);
    return;
  }
  c.String(503, NoticePage(c, "服务器繁忙", "服务器繁忙，请稍后刷新页面重试"),
           "text/html; charset=utf-8");
  c.Abort();
}

}  // namespace

bool IsStaticPath(std::string_view path) {
  return StartsWith(path, "/static/") || StartsWith(path, "/shared/") ||
         StartsWith(path, "/admin/static/") || StartsWith(path, "/api/");
}

http::Handler DBHealthGuard() {
  return [](http::Context& c) {
    if (!db::DBHealthy()) {
      if (IsStaticPath(c.request().path)) {
        http::AbortWithError(c, 503, "服务暂时不可用，请稍后重试");
        return;
      }
      c.String(503, NoticePage(c, "服务暂时不可用", "数据库连接异常，请稍后刷新页面重试"),
               "text/html; charset=utf-8");
      c.Abort();
      return;
    }
    // Handlers run to the end on this thread, so the thread's count of
    // pool timeouts tells whether this request met a full pool.
    const std::uint64_t timeouts_before = db::PoolTimeoutsOnThisThread();
    c.Next();
    if (db::PoolTimeoutsOnThisThread() != timeouts_before && c.response().status >= 400) {
      AnswerBusy(c);
    }
  };
}

// The login page and account API stay open so that an owner without a session can still sign in.
// The page and favicons match exactly: "/auth/login/x" is not exempt.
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
    // A missing or empty cookie, a session that fails validation and a role below owner all fall
    // through to the refusal below.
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
