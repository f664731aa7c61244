/*
 * Builds the server's components and binds controller methods to routes. Setup installs the guards
 * that need no components, calls BuildDeps, adds the maintenance guard and then runs the Register
 * functions. BuildDeps works upwards from repositories and session stores to services, controllers
 * and guards, and hands the content part to BuildContent. Route handlers refer to controllers
 * owned by Dependencies, so the returned object has to stay alive as long as the router serves
 * requests.
 */
#include "router/setup.h"

#include "base/log.h"
#include "common/site_info.h"
#include "middleware/csrf.h"
#include "middleware/security_headers.h"

namespace lv::router {
namespace {

// Binds a controller method as a route handler; the controller outlives the router.
template <class C>
http::Handler Bind(C& ctrl, void (C::*method)(http::Context&)) {
  // Captures the controller by reference and the method pointer by value. The controller sits on
  // the heap behind a unique_ptr, so the reference stays valid when Dependencies is handed back by
  // Setup, but not once Dependencies is destroyed.
  return [&ctrl, method](http::Context& c) { (ctrl.*method)(c); };
}

// Front-end pages: the session if any, CSRF check, CSRF cookie for the
// forms. The studio pages nest inside and need a login.
void RegisterFrontEnd(http::Router& engine, Dependencies& d, const config::Config& cfg) {
  using controller::PostController;
  PostController& posts = *d.post_ctrl;
  auto pages = engine.Group(
      "/", {d.auth->Optional(), middleware::CSRF(), middleware::SetCSRFTokenGuard(cfg)});
  pages.GET("/", {Bind(posts, &PostController::HomePage)});
  pages.GET("/settings", {[](http::Context& c) { c.Redirect(302, "/settings/profile"); }});
  pages.GET("/posts", {Bind(posts, &PostController::ListPage)});
  pages.GET("/posts/:id", {Bind(posts, &PostController::ShowPage)});
  pages.GET("/tags/:slug", {Bind(*d.tag_ctrl, &controller::TagController::TagPage)});
  // The login guard sits on this single route because the surrounding group admits guests. The id
  // is escaped before it enters the query string, so a value such as a&b becomes a%26b and stays
  // one parameter. A 301 is permanent and may be cached by browsers, unlike the 302 of /settings.
  pages.GET("/posts/:id/edit", {d.auth->Required(), [](http::Context& c) {
                                  c.Redirect(
                                      301, "/studio/write?id=" + http::QueryEscape(c.Param("id")));
                                }});

  using controller::StudioController;
  StudioController& studio_ctrl = *d.studio_ctrl;
  // Nested in pages, so the CSRF guards of the outer group are not repeated here.
  auto studio = pages.Group("/studio", {d.auth->Required()});
  studio.GET("", {Bind(studio_ctrl, &StudioController::OverviewPage)});
  studio.GET("/posts", {Bind(studio_ctrl, &StudioController::PostsPage)});
  studio.GET("/drafts", {Bind(studio_ctrl, &StudioController::DraftsPage)});
  studio.GET("/write", {Bind(studio_ctrl, &StudioController::WritePage)});
  studio.GET("/analytics", {Bind(studio_ctrl, &StudioController::AnalyticsPage)});
}

// Account pages: the session if any, CSRF check, CSRF cookie for the forms.
void RegisterAuthPages(http::Router& engine, Dependencies& d, const config::Config& cfg) {
  auto pages = engine.Group(
      "/auth", {d.auth->Optional(), middleware::CSRF(), middleware::SetCSRFTokenGuard(cfg)});
  controller::AuthController& auth = *d.auth_ctrl;
  pages.GET("/register", {Bind(auth, &controller::AuthController::RegisterPage)});
  pages.GET("/login", {Bind(auth, &controller::AuthController::LoginPage)});
}

// Public API: CSRF only, no authentication guard.
void RegisterPublicAPI(http::Router& engine, Dependencies& d) {
  // Handlers here have to work for callers without a login. Guards can differ under one path
  // prefix: GET /api/posts/7 passes CSRF() alone, while POST /api/posts/7/submit goes through
  // MemberGroup.
  auto api = engine.Group("/api", {middleware::CSRF()});
  controller::AuthController& auth = *d.auth_ctrl;
  using controller::AuthController;
  api.POST("/auth/check-email", {Bind(auth, &AuthController::CheckEmail)});
  api.POST("/auth/register", {Bind(auth, &AuthController::Register)});
  api.POST("/auth/login", {Bind(auth, &AuthController::Login)});
  api.POST("/auth/confirm-restore", {Bind(auth, &AuthController::ConfirmRestore)});
  api.POST("/auth/logout", {Bind(auth, &AuthController::Logout)});
  api.POST("/auth/refresh", {Bind(auth, &AuthController::RefreshToken)});
  using controller::PostController;
  api.GET("/posts", {Bind(*d.post_ctrl, &PostController::ListAPI)});
  api.GET("/posts/:id", {Bind(*d.post_ctrl, &PostController::ShowAPI)});
}

// Member API: a valid session, no writes by banned members, CSRF check.
http::RouterGroup MemberGroup(http::Router& engine, Dependencies& d, std::string_view prefix) {
  // BannedWriteGuard follows Required because it judges the member whose session Required has
  // established.
  return engine.Group(prefix, {d.auth->Required(), middleware::AuthMiddleware::BannedWriteGuard(),
                               middleware::CSRF()});
}

void RegisterMemberAPI(http::Router& engine, Dependencies& d) {
  auto posts = MemberGroup(engine, d, "/api/posts");
  // Submitting is also offered at /api/studio/posts/:id/submit, through StudioController; a change
  // to how posts are submitted has to consider both handlers.
  posts.POST("/:id/submit", {Bind(*d.post_ctrl, &controller::PostController::Submit)});

  using controller::StudioController;
  StudioController& studio = *d.studio_ctrl;
  auto api = MemberGroup(engine, d, "/api/studio");
  api.GET("/overview", {Bind(studio, &StudioController::OverviewAPI)});
  api.GET("/posts", {Bind(studio, &StudioController::ListPostsAPI)});
  api.POST("/posts", {Bind(studio, &StudioController::Create)});
  api.PUT("/posts/:id", {Bind(studio, &StudioController::Update)});
  api.DELETE("/posts/:id", {Bind(studio, &StudioController::Delete)});
  api.POST("/posts/:id/submit", {Bind(studio, &StudioController::Submit)});
  // Trends are read-only: a session is enough, banned or not.
  auto trends = engine.Group("/api/studio", {d.auth->Required()});
  trends.GET("/trends", {Bind(studio, &StudioController::TrendsAPI)});
}

// Back-office pages: a session (redirect to login without one), staff from
// moderator up, CSRF check and cookie.
void RegisterAdminPages(http::Router& engine, Dependencies& d, const config::Config& cfg) {
  // Pages use AdminAuth and RequirePageRole where the API uses Required and RequireMinRole. Keep
  // the two kinds apart, since a page visitor without a session is to be redirected to the login.
  auto admin =
      engine.Group("/admin", {d.auth->AdminAuth(), middleware::RequirePageRole("moderator"),
                              middleware::CSRF(), middleware::SetCSRFTokenGuard(cfg)});
  admin.GET("/posts", {Bind(*d.admin_post_ctrl, &controller::AdminPostController::PostsPage)});
  admin.GET("/categories", {Bind(*d.category_ctrl, &controller::CategoryController::Page)});
}

// Back-office API: a session, the group's minimum role, no writes by banned
// members, CSRF check.
http::RouterGroup AdminGroup(http::Router& engine, Dependencies& d, std::string_view prefix,
                             const char* min_role) {
  // The role check and the banned check both rest on the session, so Required comes first.
  // min_role is the lowest role admitted, not the only one.
  return engine.Group(prefix, {d.auth->Required(), middleware::RequireMinRole(min_role),
                               middleware::AuthMiddleware::BannedWriteGuard(), middleware::CSRF()});
}

void RegisterAdminAPI(http::Router& engine, Dependencies& d) {
  using controller::AdminPostController;
  AdminPostController& posts = *d.admin_post_ctrl;
  // These actions ask for admin, stricter than the moderator minimum of the /admin/posts page and
  // of the category API below.
  auto moderation = AdminGroup(engine, d, "/api/admin/posts", "admin");
  moderation.POST("/:id/approve", {Bind(posts, &AdminPostController::Approve)});
  moderation.POST("/:id/reject", {Bind(posts, &AdminPostController::Reject)});
  moderation.POST("/:id/lock", {Bind(posts, &AdminPostController::Lock)});
  moderation.POST("/:id/unlock", {Bind(posts, &AdminPostController::Unlock)});
  moderation.POST("/:id/pin", {Bind(posts, &AdminPostController::Pin)});
  moderation.POST("/:id/unpin", {Bind(posts, &AdminPostController::Unpin)});
  moderation.POST("/:id/restore", {Bind(posts, &AdminPostController::Restore)});

  using controller::CategoryController;
  CategoryController& categories = *d.category_ctrl;
  auto category_api = AdminGroup(engine, d, "/api/admin/categories", "moderator");
  category_api.GET("", {Bind(categories, &CategoryController::List)});
  category_api.POST("", {Bind(categories, &CategoryController::Create)});
  category_api.PUT("/:id", {Bind(categories, &CategoryController::Update)});
  category_api.DELETE("/:id", {Bind(categories, &CategoryController::Delete)});
}

// Posts, categories, tags and the home-page cache.
void BuildContent(Dependencies& d, db::Pool& db, config::SiteSettings& settings) {
  // d.user_repo must already be set, because it is dereferenced for PostService below; BuildDeps
  // creates it first and calls this function last.
  const Clock& clock = SystemClock::Instance();
  d.post_repo = std::make_unique<repository::PostRepo>(db);
  d.post_service =
      std::make_unique<service::PostService>(*d.post_repo, settings, *d.user_repo, clock);
  d.shortcodes = std::make_unique<service::ShortcodeService>();
  d.home_cache = std::make_unique<cache::HomePageCache>(std::chrono::seconds(30), clock);
  d.post_ctrl = std::make_unique<controller::PostController>(*d.post_service, d.shortcodes.get(),
                                                             *d.home_cache);
  d.admin_post_ctrl = std::make_unique<controller::AdminPostController>(*d.post_service);
  d.studio_ctrl = std::make_unique<controller::StudioController>(*d.post_service);

  d.category_repo = std::make_unique<repository::CategoryRepo>(db);
  d.category_service = std::make_unique<service::CategoryService>(*d.category_repo);
  d.category_ctrl = std::make_unique<controller::CategoryController>(*d.category_service);
  // Binds to the service object itself, so the lambda that captures it stays usable after this
  // function returns, for as long as d owns the service.
  service::CategoryService& categories = *d.category_service;
  // Both controllers were constructed without a category source and receive this one loader
  // afterwards. They depend on a function that returns the leaves, not on the service type.
  auto leaves = [&categories] { return categories.GetLeaves(); };
  d.studio_ctrl->SetCategoryLoader(leaves);
  d.post_ctrl->SetCategoryLoader(leaves);

  d.tag_repo = std::make_unique<repository::TagRepo>(db);
  d.tag_service = std::make_unique<service::TagService>(*d.tag_repo);
  d.tag_ctrl = std::make_unique<controller::TagController>(*d.tag_service);
  service::TagService& tags = *d.tag_service;
  auto post_tags = [&tags](std::int64_t post_id) { return tags.GetPostTags(post_id); };
  // The studio gets a writer and a reader for tags, while the post controller gets the reader
  // alone.
  d.studio_ctrl->SetTagService(
      [&tags](std::int64_t post_id, const std::string& text) {
        return tags.SetPostTags(post_id, text);
      },
      post_tags);
  d.post_ctrl->SetTagLoader(post_tags);

  cache::HomePageCache& home = *d.home_cache;
  // Connects the two users of one cache: the post controller was given this same home_cache above,
  // so an invalidation coming from the service reaches what the controller works with.
  d.post_service->WithHomePageInvalidator([&home] { home.Invalidate(); });
  d.listing_cache = std::make_unique<cache::IdListCache>(std::chrono::seconds(30), clock);
  d.post_service->WithListingCache(d.listing_cache.get());
}

}  // namespace

std::unique_ptr<Dependencies> BuildDeps(db::Pool& db, const config::Config& cfg,
                                        config::SiteSettings& settings,
                                        session::RedisClient* redis) {
  // The order below follows constructor references: user_repo and a session store come before
  // sessions, and sessions before auth_service, auth_ctrl, auth and maintenance. Moving a step
  // ahead of what it uses would dereference a unique_ptr that is still null.
  auto d = std::make_unique<Dependencies>();
  d->user_repo = std::make_unique<repository::UserRepo>(db);

  // Sessions: memory always (its sweep runs in every configuration), Redis
  // in front of it when enabled.
  session::SessionTimeouts timeouts = session::TimeoutsFrom(cfg);
  d->memory_store = std::make_unique<session::MemoryStore>(timeouts, SystemClock::Instance());
  d->memory_store->StartCleanup(std::chrono::seconds(cfg.session.cleanup_interval));
  // The session manager is handed only this choice, so it works the same way on either backend. It
  // starts on memory and moves to the fallback store when Redis is in use.
  session::Store* store = d->memory_store.get();
  // Both conditions count: an enabled setting with a null client stays on memory, and so does a
  // client whose setting is off.
  if (cfg.redis.enabled && redis != nullptr) {
    d->redis_store = std::make_unique<session::RedisStore>(*redis, timeouts);
    // Takes the client besides the two stores because it pings Redis and sends its migration batch
    // directly.
    d->fallback_store =
        std::make_unique<session::FallbackStore>(*d->redis_store, *d->memory_store, *redis);
    store = d->fallback_store.get();
    log::Line("[Router] 会话存储: Redis（带内存降级保护）");
  } else {
    log::Line("[Router] 会话存储: 内存");
  }
  d->sessions = std::make_unique<session::Manager>(*store, *d->user_repo, cfg);

  // Real hashes and the dummy one share the configured cost, so a login for
  // an unknown address takes as long as one for a real account.
  d->hasher = std::make_unique<service::BcryptHasher>(cfg.bcrypt.cost);
  auto dummy_hash = service::MakeDummyHash(*d->hasher);
  // Fatal ends the process, so the dereference of dummy_hash below is reached only when it holds a
  // value.
  if (!dummy_hash) log::Fatal(dummy_hash.error().message());
  d->auth_settings = std::make_unique<service::SiteAuthSettings>(settings);
  d->auth_service = std::make_unique<service::AuthService>(
      *d->user_repo, *d->hasher, *d->sessions, *d->auth_settings, std::move(*dummy_hash));
  d->rate_limiter = std::make_unique<middleware::RateLimiter>(SystemClock::Instance());
  d->rate_limiter->StartCleanup();
  d->auth_ctrl = std::make_unique<controller::AuthController>(*d->auth_service, *d->sessions,
                                                              *d->rate_limiter, cfg, settings);
  d->auth = std::make_unique<middleware::AuthMiddleware>(cfg, *d->sessions, settings);
  d->maintenance = std::make_unique<middleware::MaintenanceMiddleware>(settings, *d->sessions);
  BuildContent(*d, db, settings);
  return d;
}

std::unique_ptr<Dependencies> Setup(http::Router& engine, db::Pool& db, const config::Config& cfg,
                                    config::SiteSettings& settings, session::RedisClient* redis) {
  // None of these three needs a built component. They go in before any route is registered, as
  // does the maintenance guard that follows.
  engine.Use({middleware::SecurityHeaders(), common::InjectSiteInfo(settings),
              middleware::DBHealthGuard()});
  auto deps = BuildDeps(db, cfg, settings, redis);
  // This guard works with the session manager, so it can be added only after BuildDeps has run.
  // deps keeps owning it.
  engine.Use({deps->maintenance->Handler()});
  // Front-end pages, then the API, then the back office; further feature
  // routes join in that order as their features land.
  RegisterFrontEnd(engine, *deps, cfg);
  RegisterAuthPages(engine, *deps, cfg);
  RegisterPublicAPI(engine, *deps);
  RegisterMemberAPI(engine, *deps);
  RegisterAdminPages(engine, *deps, cfg);
  RegisterAdminAPI(engine, *deps);
  return deps;
}

}  // namespace lv::router
