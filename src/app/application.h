// The application: the shared core (sessions, guards, rate limits) and the
// feature modules, composed by value in dependency order. Built once at
// start-up; everything in it lives for the whole process.
//
// Adding a feature: a module in src/features/<name>/ whose constructor
// takes the core and the modules it builds on, one member below, and one
// line in Install().
#pragma once

#include "app/session_stores.h"
#include "base/clock.h"
#include "config/config.h"
#include "config/site_settings.h"
#include "db/pool.h"
#include "features/accounts/accounts_module.h"
#include "features/accounts/user_repo.h"
#include "features/admin/admin_module.h"
#include "features/announcements/announcements_module.h"
#include "features/audit/audit_module.h"
#include "features/categories/categories_module.h"
#include "features/comments/comments_module.h"
#include "features/core.h"
#include "features/energy/energy_module.h"
#include "features/favorites/favorites_module.h"
#include "features/follows/follows_module.h"
#include "features/levels/levels_module.h"
#include "features/notifications/notifications_module.h"
#include "features/posts/posts_module.h"
#include "features/reactions/reactions_module.h"
#include "features/search/search_module.h"
#include "features/settings/settings_module.h"
#include "features/sitesettings/sitesettings_module.h"
#include "features/space/space_module.h"
#include "features/trends/trends_module.h"
#include "features/uploads/uploads_module.h"
#include "http/router.h"
#include "middleware/auth.h"
#include "middleware/availability.h"
#include "middleware/rate_limiter.h"
#include "middleware/route_guards.h"
#include "session/manager.h"
#include "session/redis_client.h"

namespace lv::app {

class Application {
 public:
  // `redis` is null when Redis is disabled. Starts the background tasks
  // (session and rate-limit sweeps, the publish scheduler).
  Application(db::Pool& db, const config::Config& cfg, config::SiteSettings& settings,
              session::RedisClient* redis, const Clock& clock = SystemClock::Instance());
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Installs the global guards (security headers, site values, database
  // health, maintenance), then every feature's routes.
  void Install(http::Router& router);
  // The theme switch of the running server (templates and asset versions),
  // set once after start-up.
  void SetThemeReloader(sitesettings::ThemeReloader reload) {
    site_settings_.SetThemeReloader(std::move(reload));
  }

  // For the metrics, read when scraped.
  session::StoreMetrics SessionStoreMetrics() const { return sessions_.GetStoreMetrics(); }
  cache::CacheStats HomePageCacheStats() const { return posts_.HomePageCacheStats(); }
  cache::CacheStats ListingCacheStats() const { return posts_.ListingCacheStats(); }
  std::size_t RateLimiterKeys() const { return rate_limiter_.KeyCount(); }
  std::uint64_t RateLimiterRefusals() const { return rate_limiter_.Refusals(); }
  std::uint64_t SchedulerRuns() const { return posts_.scheduler().Runs(); }
  std::uint64_t SchedulerFailures() const { return posts_.scheduler().Failures(); }

 private:
  // The core every feature shares.
  accounts::UserRepo users_;
  SessionStores session_stores_;
  session::Manager sessions_;
  middleware::RateLimiter rate_limiter_;
  middleware::AuthMiddleware auth_;
  middleware::MaintenanceMiddleware maintenance_;
  middleware::RouteGuards guards_;
  config::SiteSettings& settings_;
  features::Core core_;

  // The features, each after the ones it builds on.
  accounts::AccountsModule accounts_;
  categories::CategoriesModule categories_;
  posts::PostsModule posts_;
  notifications::NotificationsModule notifications_;
  comments::CommentsModule comments_;
  reactions::ReactionsModule reactions_;
  follows::FollowsModule follows_;
  levels::LevelsModule levels_;
  energy::EnergyModule energy_;
  uploads::UploadsModule uploads_;
  audit::AuditModule audits_;
  settings::SettingsModule member_settings_;
  favorites::FavoritesModule favorites_;
  trends::TrendsModule trends_;
  space::SpaceModule spaces_;
  admin::AdminModule admin_;
  announcements::AnnouncementsModule announcements_;
  sitesettings::SiteSettingsModule site_settings_;
  search::SearchModule search_;
};

}  // namespace lv::app
