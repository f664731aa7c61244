// Start-up of the server: configuration, database, theme, the application
// and its routes, then serving. Every failure before serving is logged and
// ends the process with status 1. SIGTERM or SIGINT stop it gracefully:
// no new connections, requests in flight finish (within
// server.shutdown_timeout), the background loops and the pool close, and
// the process exits 0.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "app/application.h"
#include "app/service_notify.h"
#include "app/site_metrics.h"
#include "base/log.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "db/health.h"
#include "db/migrate.h"
#include "db/pool.h"
#include "db/schema.h"
#include "db/seed.h"
#include "http/client_ip.h"
#include "http/router.h"
#include "http/server.h"
#include "http/static_files.h"
#include "model/roles.h"
#include "session/redis_client.h"
#include "theme/asset_hashes.h"
#include "theme/templates.h"

namespace {

using lv::log::Fatalf;

int DefaultPoolSize() {
  return static_cast<int>(std::max(8u, 2 * std::thread::hardware_concurrency()));
}

std::unique_ptr<lv::db::Pool> OpenDatabase(const lv::config::Config& cfg) {
  lv::db::PoolOptions options;
  options.size = cfg.database.pool_size > 0 ? cfg.database.pool_size : DefaultPoolSize();
  if (cfg.database.pool_wait_seconds > 0) {
    options.wait = std::chrono::seconds(cfg.database.pool_wait_seconds);
  }
  // A bounded connect keeps start-up and the health loop from hanging on an
  // unreachable host.
  auto pool = lv::db::Pool::Open(cfg.database.DSN() + " connect_timeout=5", options);
  if (!pool) Fatalf("连接数据库失败: {}", pool.error().message());
  return std::move(*pool);
}

void PrepareSchema(lv::db::Pool& db) {
  if (auto ok = lv::db::Migrate(db, lv::db::Tables()); !ok) {
    Fatalf("数据库迁移失败: {}", ok.error().message());
  }
  if (auto ok = lv::db::SeedCommunityFund(db); !ok) {
    Fatalf("初始化公户失败: {}", ok.error().message());
  }
  std::string statement;
  if (auto ok = lv::db::EnsureEmailIndexes(db, &statement); !ok) {
    Fatalf("数据库迁移失败 ({}): {}", statement, ok.error().message());
  }
}

// Files served before the global guards: no security headers, no
// maintenance or database-health blocking.
void RegisterStaticRoutes(lv::http::Router& router, const lv::config::SiteSettings& settings) {
  router.GET("/static/*filepath",
             {lv::http::ThemeStatic([&settings] { return settings.ThemeName(); })});
  using lv::http::FileTrust;
  const std::tuple<const char*, const char*, FileTrust> fixed[] = {
      {"/admin/static", "templates/admin/static", FileTrust::kProject},
      {"/shared/static", "templates/shared/static", FileTrust::kProject},
      {"/uploads/avatars", "storage/uploads/avatars", FileTrust::kUploaded},
      {"/uploads/posts", "storage/uploads/posts", FileTrust::kUploaded},
  };
  for (const auto& [prefix, dir, trust] : fixed) {
    auto handler = lv::http::StaticDirectory(dir, trust);
    router.GET(std::string(prefix) + "/*filepath", {handler});
    router.HEAD(std::string(prefix) + "/*filepath", {handler});
  }
}

// Start-up connects Redis once; an unreachable Redis is logged and the
// client handed on all the same: sessions fall back to memory until it
// answers.
std::unique_ptr<lv::session::RedisClient> ConnectRedis(const lv::config::Config& cfg) {
  if (!cfg.redis.enabled) {
    lv::log::Line("Redis 未启用，使用内存存储");
    return nullptr;
  }
  auto client = std::make_unique<lv::session::RedisClient>(lv::session::RedisOptions{
      .host = cfg.redis.host,
      .port = cfg.redis.port,
      .password = cfg.redis.password,
      .db = cfg.redis.db,
  });
  if (auto ok = client->Ping(std::chrono::seconds(5)); !ok) {
    lv::log::Printf("[Redis] 连接失败: {}，将降级为内存存储", ok.error().message());
    lv::Error err = lv::Error::Wrap("redis 连接失败", ok.error());
    lv::log::Printf("Redis 不可达，启动后首次请求将自动降级，后续恢复自动切回: {}", err.message());
  } else {
    lv::log::Printf("Redis 已连接 {}:{} (DB={})", cfg.redis.host, cfg.redis.port, cfg.redis.db);
  }
  return client;
}

lv::http::ServerOptions ServerOptionsFrom(const lv::config::Config& cfg, int pool_size) {
  lv::http::ServerOptions o;
  o.port = cfg.server.port;
  int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Handlers block on the database inline, so there are at least as many
  // threads as pooled connections.
  o.threads = cfg.server.threads > 0 ? cfg.server.threads : std::max(4 * cores, pool_size + 4);
  o.max_in_flight = cfg.server.max_in_flight;
  o.max_connections = cfg.server.max_connections;
  auto proxies = lv::http::TrustedProxies::Parse(cfg.server.trusted_proxies);
  if (!proxies) Fatalf("服务启动失败: {}", proxies.error().message());
  o.trusted_proxies = std::move(*proxies);
  return o;
}

std::unique_ptr<lv::config::SiteSettings> LoadSiteSettings(lv::db::Pool& db,
                                                           const lv::config::Config& cfg) {
  auto settings = lv::config::SiteSettings::New(db, lv::config::DefaultsFrom(cfg));
  if (!settings) Fatalf("初始化站点设置失败: {}", settings.error().message());
  return std::move(*settings);
}

void LoadTheme(lv::theme::ThemeTemplates& templates, const std::string& theme) {
  lv::log::Printf("当前主题: {}", theme);
  if (auto ok = templates.Load(theme); !ok) Fatalf("加载模板失败: {}", ok.error().message());
}

// "host:port" or "[v6]:port" as a listen address and port.
std::pair<std::string, std::string> SplitListen(const std::string& listen) {
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) {
    Fatalf("服务启动失败: server.metrics_listen 应为 host:port，而不是 {}", listen);
  }
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return {host, listen.substr(colon + 1)};
}

// The metrics listener: its own server and router (GET /metrics only), on
// a thread of its own.
class MetricsListener {
 public:
  MetricsListener(const std::string& listen, const lv::app::SiteMetrics& metrics) {
    lv::app::RegisterMetricsRoute(router_, metrics);
    lv::http::ServerOptions o;
    std::tie(o.address, o.port) = SplitListen(listen);
    o.threads = 1;
    o.max_in_flight = 8;
    o.max_connections = 64;
    o.access_log = false;
    server_ = std::make_unique<lv::http::Server>(router_, std::move(o));
    // The site serves without its metrics rather than not at all.
    if (auto ok = server_->Listen(); !ok) {
      lv::log::Printf("警告：指标服务未启动（{}），继续运行但不提供指标", ok.error().message());
      return;
    }
    lv::log::Printf("Prometheus 指标位于 http://{}/metrics", listen);
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~MetricsListener() {
    if (!thread_.joinable()) return;
    server_->Stop();
    thread_.join();
  }

 private:
  lv::http::Router router_;
  std::unique_ptr<lv::http::Server> server_;
  std::thread thread_;
};

// Serves until SIGTERM or SIGINT has drained the requests in flight.
// Release mode marks the CSRF cookie Secure, so a browser reaching the
// server over plain HTTP on a network address drops it and every form fails.
// The server listens on every address; without a trusted proxy in front
// (which terminates TLS), say so once at start.
void WarnIfReleaseOverPlainHTTP(const lv::config::Config& cfg) {
  if (cfg.server.mode != "release" || !cfg.server.trusted_proxies.empty()) return;
  lv::log::Printf(
      "[Server] 警告：release 模式下 CSRF Cookie 带 Secure 标记，只能经 HTTPS 使用；"
      "当前监听 0.0.0.0:{} 且未配置 server.trusted_proxies。请在前面部署 TLS 反向代理"
      "（见 docs/DEPLOY.md），或用 debug 模式从其他机器试用",
      cfg.server.port);
}

void Serve(const lv::http::Router& router, const lv::config::Config& cfg, int pool_size,
           lv::app::SiteMetrics* metrics) {
  lv::http::ServerOptions options = ServerOptionsFrom(cfg, pool_size);
  if (metrics) {
    options.observer = [metrics](const lv::http::Context& ctx, int status,
                                 std::chrono::steady_clock::duration took) {
      metrics->Record(ctx, status, took);
    };
  }
  lv::http::Server server(router, std::move(options));
  if (auto ok = server.Listen(); !ok) Fatalf("服务启动失败: {}", ok.error().message());
  std::unique_ptr<MetricsListener> metrics_listener;
  if (metrics) {
    metrics->SetServer(&server);
    metrics_listener = std::make_unique<MetricsListener>(cfg.server.metrics_listen, *metrics);
  }
  const auto drain = std::chrono::seconds(cfg.server.shutdown_timeout > 0
                                              ? cfg.server.shutdown_timeout
                                              : 20);
  server.ShutdownOnSignals(drain, [] { lv::app::NotifyStopping(); });
  lv::log::Printf("Lumenvale 启动于 0.0.0.0:{}", cfg.server.port);
  WarnIfReleaseOverPlainHTTP(cfg);
  lv::app::NotifyReady();
  lv::app::Watchdog watchdog;
  server.Run();
  if (metrics) metrics->SetServer(nullptr);
  lv::log::Line("已停止接收请求，正在关闭");
}

}  // namespace

int main() {
  // A peer that closes a socket mid-write (a browser, Redis, PostgreSQL) must
  // fail that write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Also sets the zone every log line is stamped in.
  const lv::config::Config& cfg = lv::config::Load("config.yaml");
  if (auto ok = lv::config::ValidateMode(cfg.server.mode); !ok) {
    Fatalf("服务启动失败: {}", ok.error().message());
  }
  if (auto ok = lv::model::ValidateRoleLevels(cfg.roles.levels); !ok) {
    Fatalf("服务启动失败: {}", ok.error().message());
  }
  lv::model::SetRoleTables(cfg.roles.levels, cfg.roles.names, cfg.roles.permissions.operable_roles);

  std::unique_ptr<lv::db::Pool> db = OpenDatabase(cfg);
  PrepareSchema(*db);
  lv::log::Line("数据库连接成功");
  std::unique_ptr<lv::config::SiteSettings> settings = LoadSiteSettings(*db, cfg);

  lv::http::Router router;
  lv::theme::AssetHashes assets;
  lv::theme::ThemeTemplates templates(assets);
  LoadTheme(templates, settings->ThemeName());
  router.SetRenderer(&templates);
  RegisterStaticRoutes(router, *settings);

  std::unique_ptr<lv::session::RedisClient> redis = ConnectRedis(cfg);
  std::unique_ptr<lv::PeriodicTask> db_health = lv::db::StartDBHealthCheck(*db);
  lv::app::Application app(*db, cfg, *settings, redis.get());
  app.Install(router);
  app.SetThemeReloader([&templates](const std::string& theme) { return templates.Reload(theme); });
  std::unique_ptr<lv::app::SiteMetrics> metrics;
  if (!cfg.server.metrics_listen.empty()) {
    metrics = std::make_unique<lv::app::SiteMetrics>(router, *db, app);
  }
  Serve(router, cfg, db->size(), metrics.get());
  // Leaving main stops the background loops (the application), the health
  // check and Redis, then closes the pool.
  return 0;
}
