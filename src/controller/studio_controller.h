// The creator studio: the editor page and the author's write API (create,
// edit, delete, submit for review), the author's overview and post list.
//
// Authors act on their own posts; staff from moderator up may act on any
// post through this API.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/context.h"
#include "model/post.h"

namespace lv::service {
class PostService;
}

namespace lv::controller {

class StudioController {
 public:
  // Optional collaborators, installed at wiring; skipped while absent.
  using CategoryLoader = std::function<Result<std::vector<model::Category>>()>;
  using TagSetter = std::function<Result<void>(std::int64_t post_id, const std::string& tags)>;
  using TagLoader = std::function<Result<std::vector<model::Tag>>(std::int64_t post_id)>;
  // Charges the author when a post is deleted.
  using DeleteCharger = std::function<Result<void>(std::int64_t author_id, std::int64_t post_id)>;

  explicit StudioController(service::PostService& posts) : posts_(posts) {}

  void SetCategoryLoader(CategoryLoader fn) { categories_ = std::move(fn); }
  void SetTagService(TagSetter set, TagLoader load) {
    set_tags_ = std::move(set);
    load_tags_ = std::move(load);
  }
  void SetDeleteCharger(DeleteCharger fn) { charge_delete_ = std::move(fn); }
  // The pause before the second and third charge attempt (tests shorten it).
  void SetRetryPause(std::chrono::milliseconds first) { retry_pause_ = first; }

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
  // GET /api/studio/trends: daily series need the trends service, which
  // arrives with reactions, favourites and energy; until then 500.
  void TrendsAPI(http::Context& ctx);

 private:
  // The post `:id` when the caller may act on it; otherwise answers
  // 400/404/403 and returns nullopt.
  std::optional<model::Post> AccessiblePost(http::Context& ctx);
  void ChargeDelete(std::int64_t author_id, std::int64_t post_id);
  // The posts and drafts pages: one status (empty: all) of the author's posts.
  void ListPage(http::Context& ctx, const std::string& status, const char* title, const char* tab,
                bool with_overview);

  service::PostService& posts_;
  CategoryLoader categories_;
  TagSetter set_tags_;
  TagLoader load_tags_;
  DeleteCharger charge_delete_;
  std::chrono::milliseconds retry_pause_{100};
};

}  // namespace lv::controller
