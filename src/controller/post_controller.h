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
#include "http/context.h"
#include "model/content.h"
#include "model/post.h"

namespace lv::service {
class PostService;
class ShortcodeService;
}  // namespace lv::service

namespace lv::controller {

class PostController {
 public:
  // Optional readers, installed at wiring; an absent one reads as empty.
  using CategoryLoader = std::function<Result<std::vector<model::Category>>()>;
  using TagLoader = std::function<Result<std::vector<model::Tag>>(std::int64_t post_id)>;
  using AnnouncementLoader = std::function<Result<std::vector<model::Announcement>>()>;

  // `shortcodes` may be null: bodies are then served as stored.
  PostController(service::PostService& posts, const service::ShortcodeService* shortcodes,
                 cache::HomePageCache& home_cache);

  void SetCategoryLoader(CategoryLoader fn) { leaf_categories_ = std::move(fn); }
  void SetTagLoader(TagLoader fn) { post_tags_ = std::move(fn); }
  void SetAnnouncementLoader(AnnouncementLoader fn) { announcements_ = std::move(fn); }

  void HomePage(http::Context& ctx);  // GET /
  void ListPage(http::Context& ctx);  // GET /posts
  void ShowPage(http::Context& ctx);  // GET /posts/:id
  void ListAPI(http::Context& ctx);   // GET /api/posts
  void ShowAPI(http::Context& ctx);   // GET /api/posts/:id
  void Submit(http::Context& ctx);    // POST /api/posts/:id/submit

 private:
  // Counts the read of an approved post by the caller.
  void CountRead(http::Context& ctx, const model::Post& post);
  // The caller's visitor id, issuing the cookie on a first visit.
  std::string VisitorID(http::Context& ctx);
  std::string ProcessBody(const std::string& body) const;
  void NotFoundPage(http::Context& ctx);
  // The home page's cached posts and categories, filling the cache on a miss.
  std::shared_ptr<const cache::HomePageCache::Snapshot> HomeSnapshot();

  service::PostService& posts_;
  const service::ShortcodeService* shortcodes_;
  cache::HomePageCache& home_cache_;
  CategoryLoader leaf_categories_;
  TagLoader post_tags_;
  AnnouncementLoader announcements_;
};

// The Open Graph image of a post: the address of the first Markdown image
// in `body`, made absolute against https://<host>; empty without an image.
std::string OgImageFor(const std::string& body, const std::string& host);

}  // namespace lv::controller
