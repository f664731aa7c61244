/*
 * Wires the posts feature together and maps its URLs to controllers. The constructor builds the
 * repository, the caches and one post service shared by the reader, studio and moderation
 * controllers, then connects the service to the caches so that a change of posts can clear them.
 * Routes hands each group of paths to a guard suited to its audience: page visitors, signed-in
 * members, API readers or admins. Publishing of scheduled posts runs beside the requests, through
 * the same repository.
 */
#include "features/posts/posts_module.h"

#include <chrono>

#include "db/pool.h"
#include "middleware/route_guards.h"

namespace lv::posts {
namespace {

// The home page and the public list change rarely and are read on every
// visit: a short lifetime keeps them fresh without a read per request.
constexpr std::chrono::seconds kListingCacheTTL{30};
// The pause between scheduler passes: a due post can keep its publish time for about a minute
// before a pass clears it.
constexpr std::chrono::seconds kSchedulerInterval{60};

}  // namespace

// Members are initialised in the order the class declares them, not in the order of this list, so
// keep both the same: the service takes a reference to repo_, and posts_ takes the service, the
// shortcodes, the home cache and the tags. The scheduler comes last and is therefore destroyed
// first, which stops its task while repo_ still exists. core_ is a reference, so the Core object
// must outlive the module.
PostsModule::PostsModule(const features::Core& core, accounts::AccountsModule& accounts,
                         categories::CategoriesModule& categories)
    : core_(core),
      repo_(core.db),
      home_cache_(kListingCacheTTL, core.clock),
      listing_cache_(kListingCacheTTL, core.clock),
      service_(core.db, repo_, core.settings, accounts.users(), core.clock),
      tag_repo_(core.db),
      tags_(tag_repo_),
      posts_(service_, &shortcodes_, home_cache_, categories.service(), tags_),
      studio_(service_, tags_, categories.service()),
      moderation_(service_, tags_),
      tag_pages_(tags_),
      scheduler_(repo_, kSchedulerInterval) {
  // The callback captures this and clears the same cache object that posts_ was given, so the
  // service needs no knowledge of the home page.
  service_.WithHomePageInvalidator([this] { home_cache_.Invalidate(); });
  // The service keeps only a pointer; without this call it skips the listing cache.
  service_.WithListingCache(&listing_cache_);
}

void PostsModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;

  auto pages = guards.Pages(router, "/");
  pages.GET("/", {Bind(posts_, &PostController::HomePage)});
  pages.GET("/posts", {Bind(posts_, &PostController::ListPage)});
  pages.GET("/posts/:id", {Bind(posts_, &PostController::ShowPage)});
  pages.GET("/tags/:slug", {Bind(tag_pages_, &TagController::TagPage)});
  // Forwards the old-style edit path to the studio's editor, which reads the id from the query.
  // Escaping keeps the path text one query value: "5&x" becomes "5%26x" and adds no second
  // parameter. Browsers may remember a 301, so a later change of target can go unnoticed by them.
  pages.GET("/posts/:id/edit", {guards.RequireLogin(), [](http::Context& c) {
                                  c.Redirect(
                                      301, "/studio/write?id=" + http::QueryEscape(c.Param("id")));
                                }});

  auto studio = pages.Group("/studio", {guards.RequireLogin()});
  studio.GET("", {Bind(studio_, &StudioController::OverviewPage)});
  studio.GET("/posts", {Bind(studio_, &StudioController::PostsPage)});
  studio.GET("/drafts", {Bind(studio_, &StudioController::DraftsPage)});
  studio.GET("/write", {Bind(studio_, &StudioController::WritePage)});
  studio.GET("/analytics", {Bind(studio_, &StudioController::AnalyticsPage)});

  auto reading = guards.PublicAPI(router, "/api/posts");
  reading.GET("", {Bind(posts_, &PostController::ListAPI)});
  reading.GET("/:id", {Bind(posts_, &PostController::ShowAPI)});
  // Submitting has two routes with separate handlers: this one ends in PostController, the one
  // under /api/studio in StudioController. A change of the rules in one does not reach the other.
  guards.MemberAPI(router, "/api/posts")
      .POST("/:id/submit", {Bind(posts_, &PostController::Submit)});

  auto writing = guards.MemberAPI(router, "/api/studio");
  writing.GET("/overview", {Bind(studio_, &StudioController::OverviewAPI)});
  writing.GET("/posts", {Bind(studio_, &StudioController::ListPostsAPI)});
  writing.POST("/posts", {Bind(studio_, &StudioController::Create)});
  writing.PUT("/posts/:id", {Bind(studio_, &StudioController::Update)});
  writing.DELETE("/posts/:id", {Bind(studio_, &StudioController::Delete)});
  writing.POST("/posts/:id/submit", {Bind(studio_, &StudioController::Submit)});
  // Trends are read-only: a session is enough, banned or not.
  guards.SignedInAPI(router, "/api/studio")
      .GET("/trends", {Bind(studio_, &StudioController::TrendsAPI)});

  guards.AdminPages(router, "/admin")
      .GET("/posts", {Bind(moderation_, &AdminPostController::PostsPage)});
  // Restore is routed in this group alone; the studio's DELETE has no undo beside it.
  auto moderation = guards.AdminAPI(router, "/api/admin/posts", "admin");
  moderation.POST("/:id/approve", {Bind(moderation_, &AdminPostController::Approve)});
  moderation.POST("/:id/reject", {Bind(moderation_, &AdminPostController::Reject)});
  moderation.POST("/:id/lock", {Bind(moderation_, &AdminPostController::Lock)});
  moderation.POST("/:id/unlock", {Bind(moderation_, &AdminPostController::Unlock)});
  moderation.POST("/:id/pin", {Bind(moderation_, &AdminPostController::Pin)});
  moderation.POST("/:id/unpin", {Bind(moderation_, &AdminPostController::Unpin)});
  moderation.POST("/:id/restore", {Bind(moderation_, &AdminPostController::Restore)});
}

}  // namespace lv::posts
