// Reading posts: the home page, the list and detail pages, the public JSON
// list and detail, the member's submit for review.
//
// Views are counted once per reader and post: members by id, anonymous
// readers by the long-lived "visitor_id" cookie. Bodies pass through the
// shortcode processor before they are shown; stored bodies keep the codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cache/home_page_cache.h"
#include "common/context_keys.h"
#include "http/context.h"
#include "model/content.h"
#include "model/post.h"

namespace lv::categories {
class CategoryService;
}
namespace lv::posts {
class AnnouncementSource;
class PostService;
class ShortcodeService;
class TagService;
}  // namespace lv::posts

namespace lv::posts {

class PostController {
 public:
  // `shortcodes` may be null: bodies are then served as stored.
  PostController(PostService& posts, const ShortcodeService* shortcodes,
                 cache::HomePageCache& home_cache, categories::CategoryService& categories,
                 TagService& tags)
      : posts_(posts),
        shortcodes_(shortcodes),
        home_cache_(home_cache),
        categories_(categories),
        tags_(tags) {}

  void HomePage(http::Context& ctx);  // GET /
  void ListPage(http::Context& ctx);  // GET /posts
  void ShowPage(http::Context& ctx);  // GET /posts/:id
  void ListAPI(http::Context& ctx);   // GET /api/posts
  void ShowAPI(http::Context& ctx);   // GET /api/posts/:id
  void Submit(http::Context& ctx);    // POST /api/posts/:id/submit

  // Set once at start-up, before requests; null shows no announcements.
  void SetAnnouncements(AnnouncementSource* source) { announcements_ = source; }

 private:
  // Counts the read of an approved post by the caller.
  void CountRead(http::Context& ctx, const model::Post& post);
  // The caller's visitor id, issuing the cookie on a first visit.
  std::string VisitorID(http::Context& ctx);
  std::string ProcessBody(const std::string& body) const;
  void NotFoundPage(http::Context& ctx);
  // Whether `viewer` may read `post`: its author and staff always, everyone
  // else once it is published, and then without its private state.
  bool ReadableBy(const common::SignedInUser& viewer, model::Post& post) const;
  // The home page's cached posts and categories, filling the cache on a miss.
  std::shared_ptr<const cache::HomePageCache::Snapshot> HomeSnapshot();

  PostService& posts_;
  const ShortcodeService* shortcodes_;
  cache::HomePageCache& home_cache_;
  categories::CategoryService& categories_;
  TagService& tags_;
  AnnouncementSource* announcements_ = nullptr;
};

// The Open Graph image of a post: the address of the first Markdown image
// in `body`, made absolute against https://<host>; empty without an image.
std::string OgImageFor(const std::string& body, const std::string& host);

}  // namespace lv::posts
