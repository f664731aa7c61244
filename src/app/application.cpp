/*
 * Wires the site together: the constructor builds the shared services, gathers them in core_ and
 * hands that to the feature modules along with the earlier modules they use, and Install() then
 * puts the routes on a router. Construction follows the order in which the class declares its
 * members, not the order written here, so a module may take only members declared above it.
 * Destruction runs the other way, taking a module down before the ones it was built on.
 */
#include "app/application.h"

#include "app/health.h"

#include "common/site_info.h"
#include "middleware/security_headers.h"

namespace lv::app {

// sessions_ calls session_stores_.active() while it is being built, so the stores must already
// have chosen between Redis and memory by then.
Application::Application(db::Pool& db, const config::Config& cfg, config::SiteSettings& settings,
                         session::RedisClient* redis, const Clock& clock)
    : users_(db),
      session_stores_(cfg, redis, clock),
      sessions_(session_stores_.active(), users_, cfg, clock),
      rate_limiter_(clock),
      auth_(cfg, sessions_, settings),
      maintenance_(settings, sessions_),
      guards_(auth_, cfg),
      settings_(settings),
      core_{.db = db,
            .config = cfg,
            .settings = settings,
            .clock = clock,
            .sessions = sessions_,
            .rate_limiter = rate_limiter_,
            .auth = auth_,
            .guards = guards_},
      accounts_(core_, users_),
      categories_(core_),
      posts_(core_, accounts_, categories_),
      notifications_(core_, posts_),
      comments_(core_, posts_, notifications_),
      reactions_(core_, posts_),
      follows_(core_, notifications_),
      levels_(core_, notifications_),
      energy_(core_, posts_, levels_),
      uploads_(core_, accounts_),
      audits_(core_, accounts_, levels_, energy_, notifications_, uploads_),
      member_settings_(core_, accounts_, levels_, notifications_, energy_, uploads_, audits_),
      favorites_(core_, posts_),
      trends_(core_, posts_, comments_, reactions_, favorites_, energy_),
      spaces_(core_, accounts_, posts_, follows_, favorites_),
      admin_(core_, accounts_, posts_),
      announcements_(core_, posts_),
      site_settings_(core_),
      search_(core_, posts_) {
  // Comes after every member is built, so a module constructor that throws does so before this
  // sweep starts.
  rate_limiter_.StartCleanup();
}

void Application::Install(http::Router& router) {
  // Before the global guards: health answers never pass maintenance or the
  // database guard and never set cookies.
  RegisterHealthRoutes(router, core_.db, sessions_);
  // Feature routes are registered below this call to come under these handlers; a route added
  // above it stays outside them, as the health routes do.
  router.Use({middleware::SecurityHeaders(), common::InjectSiteInfo(settings_),
              middleware::DBHealthGuard(), maintenance_.Handler()});
  accounts_.Routes(router);
  categories_.Routes(router);
  posts_.Routes(router);
  notifications_.Routes(router);
  comments_.Routes(router);
  reactions_.Routes(router);
  follows_.Routes(router);
  levels_.Routes(router);
  energy_.Routes(router);
  uploads_.Routes(router);
  audits_.Routes(router);
  member_settings_.Routes(router);
  favorites_.Routes(router);
  trends_.Routes(router);
  spaces_.Routes(router);
  admin_.Routes(router);
  announcements_.Routes(router);
  site_settings_.Routes(router);
  search_.Routes(router);
}

}  // namespace lv::app
