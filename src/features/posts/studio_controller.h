// The creator studio: the editor page and the author's write API (create,
// edit, delete, submit for review), the author's overview and post list.
//
// Authors act on their own posts; staff from moderator up may act on any
// post through this API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "features/posts/trends_source.h"
#include "http/context.h"
#include "model/post.h"

namespace lv::categories {
class CategoryService;
}
namespace lv::posts {
class PostService;
class TagService;
}  // namespace lv::posts

namespace lv::posts {

class StudioController {
 public:
  StudioController(PostService& posts, TagService& tags, categories::CategoryService& categories)
      : posts_(posts), tags_(tags), categories_(categories) {}

  // The trends feature installs the daily series; until then the trends
  // route answers 500 and the analytics page says they are not available.
  void SetTrends(TrendsSource* trends) { trends_ = trends; }

  void OverviewPage(http::Context& ctx);   // GET /studio
  void PostsPage(http::Context& ctx);      // GET /studio/posts
  void DraftsPage(http::Context& ctx);     // GET /studio/drafts
  void AnalyticsPage(http::Context& ctx);  // GET /studio/analytics
  void WritePage(http::Context& ctx);      // GET /studio/write
  void OverviewAPI(http::Context& ctx);    // GET /api/studio/overview
  void ListPostsAPI(http::Context& ctx);   // GET /api/studio/posts
  void Create(http::Context& ctx);         // POST /api/studio/posts
  void Update(http::Context& ctx);         // PUT /api/studio/posts/:id
  void Delete(http::Context& ctx);         // DELETE /api/studio/posts/:id
  void Submit(http::Context& ctx);         // POST /api/studio/posts/:id/submit
  // GET /api/studio/trends?period=7d|30d|90d: the caller's daily series.
  void TrendsAPI(http::Context& ctx);

 private:
  // The post `:id` when the caller may act on it; otherwise answers
  // 400/404/403 and returns nullopt.
  std::optional<model::Post> AccessiblePost(http::Context& ctx);
  // The posts and drafts pages: one status (empty: all) of the author's posts.
  void ListPage(http::Context& ctx, const std::string& status, const char* title, const char* tab,
                bool with_overview);

  PostService& posts_;
  TagService& tags_;
  TrendsSource* trends_ = nullptr;
  categories::CategoryService& categories_;
};

}  // namespace lv::posts
