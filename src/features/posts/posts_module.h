// The posts feature: writing and reading posts, moderation, tags, the
// creator studio, the home page and its caches, and the publish scheduler.
#pragma once

#include "cache/home_page_cache.h"
#include "cache/id_list_cache.h"
#include "features/accounts/accounts_module.h"
#include "features/categories/categories_module.h"
#include "features/core.h"
#include "features/posts/admin_post_controller.h"
#include "features/posts/announcement_source.h"
#include "features/posts/post_controller.h"
#include "features/posts/post_repo.h"
#include "features/posts/post_service.h"
#include "features/posts/publish_scheduler.h"
#include "features/posts/shortcode_service.h"
#include "features/posts/studio_controller.h"
#include "features/posts/tag_controller.h"
#include "features/posts/tag_repo.h"
#include "features/posts/tag_service.h"
#include "http/router.h"

namespace lv::posts {

class PostsModule {
 public:
  // Starts the publish scheduler.
  PostsModule(const features::Core& core, accounts::AccountsModule& accounts,
              categories::CategoriesModule& categories);

  void Routes(http::Router& router);

  // For the features that build on posts.
  PostService& service() { return service_; }
  PostRepo& store() { return repo_; }
  // The studio's daily series, from the trends feature.
  void SetTrendsSource(TrendsSource* trends) { studio_.SetTrends(trends); }
  // The home page's announcements, from the announcements feature.
  void SetAnnouncementSource(AnnouncementSource* source) { posts_.SetAnnouncements(source); }

  // For the metrics: the caches' hits and misses, the scheduler's passes.
  cache::CacheStats HomePageCacheStats() const { return home_cache_.Stats(); }
  cache::CacheStats ListingCacheStats() const { return listing_cache_.Stats(); }
  const PublishScheduler& scheduler() const { return scheduler_; }

 private:
  const features::Core& core_;
  PostRepo repo_;
  cache::HomePageCache home_cache_;
  cache::IdListCache listing_cache_;
  PostService service_;
  ShortcodeService shortcodes_;
  TagRepo tag_repo_;
  TagService tags_;
  PostController posts_;
  StudioController studio_;
  AdminPostController moderation_;
  TagController tag_pages_;
  PublishScheduler scheduler_;  // last: runs once the rest exists
};

}  // namespace lv::posts
