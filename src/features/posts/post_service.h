// The rules of a post's life: writing, review, lock, pin, deletion, and the
// reads that count views.
//
// Review is switchable per site: with it on, a new post is a draft that the
// author submits and staff approve; with it off, a new post is published at
// once. Edits of a published post never replace the live text directly:
// they wait as a revision (pending_title/pending_body) until staff approve
// it. Every operation loads the row, decides, and writes back only the
// columns it owns, on condition that nobody wrote the post since it was
// read; otherwise it fails with ErrPostChanged and changes nothing, so an
// author's edit never undoes a lock, rejection or approval made meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "cache/id_list_cache.h"
#include "common/paging.h"
#include "features/posts/post_repo.h"
#include "model/post.h"

namespace lv::config {
class AuditSwitchChecker;
}
namespace lv::db {
class Querier;
class UnitOfWork;
}  // namespace lv::db
namespace lv::session {
class UserAuthFinder;
}

namespace lv::posts {

// The messages sent to an author when staff act on a post.
class PostNotifier {
 public:
  virtual ~PostNotifier() = default;
  virtual void NotifyPostApproved(std::int64_t uid, const std::string& title,
                                  std::int64_t post_id) = 0;
  virtual void NotifyPostRejected(std::int64_t uid, const std::string& title,
                                  const std::string& reason, std::int64_t post_id) = 0;
  virtual void NotifyPostLocked(std::int64_t uid, const std::string& title,
                                const std::string& reason, std::int64_t post_id) = 0;
  virtual void NotifyPostUnlocked(std::int64_t uid, const std::string& title,
                                  std::int64_t post_id) = 0;
};

// Work another feature does when a post is deleted, inside the deletion's
// own unit of work: a failure rolls the deletion back.
class PostDeletionHook {
 public:
  virtual ~PostDeletionHook() = default;
  [[nodiscard]] virtual Result<void> OnPostDeleted(db::UnitOfWork& work, std::int64_t author_id,
                                                   std::int64_t post_id) = 0;
};

// What an author sends when creating or editing a post. category_id and
// scheduled_at are the texts as sent: an invalid category counts as none,
// an unparsable schedule as no schedule.
struct PostDraft {
  std::string title;
  std::string body;
  std::string visibility;
  std::string post_type;
  std::string reprint_source;
  std::string declaration;
  bool reprint_prohibited = false;
  std::string category_id;
  std::string scheduled_at;
  std::string tags;  // comma-separated; waits with a revision
};

// Clears what only the author and staff may see: the revision waiting for
// review and the reasons of a rejection or a lock.
void HidePrivateState(model::Post& post);

// A writer's post counts; JSON keys total_posts, draft_count, ...
using StudioOverview = PostOverview;

class PostService {
 public:
  // `db` starts the units of work that span several stores.
  PostService(db::Querier& db, PostStore& store, const config::AuditSwitchChecker& audit,
              session::UserAuthFinder& users, const Clock& clock);

  // Optional collaborators, installed at wiring; skipped while absent.
  // Notifications and the deletion charge belong to features that build on
  // posts (they act on posts), so they are installed here after both exist.
  void SetNotifier(PostNotifier* notifier) { notifier_ = notifier; }
  void SetDeletionHook(PostDeletionHook* hook) { deletion_hook_ = hook; }
  void WithHomePageInvalidator(std::function<void()> fn) { home_changed_ = std::move(fn); }
  // The public list in order, kept briefly: pages without a keyword are
  // then read by id (see IdListCache). Changes of the list clear it.
  void WithListingCache(cache::IdListCache* listing) { listing_ = listing; }
  // Called after every change of the public list (search results, say).
  // Installed at wiring, before requests.
  void OnListingChanged(std::function<void()> fn) { listing_listeners_.push_back(std::move(fn)); }

  [[nodiscard]] Result<model::Post> Create(std::int64_t user_id, const PostDraft& draft);
  [[nodiscard]] Result<void> Update(std::int64_t post_id, const PostDraft& draft);
  [[nodiscard]] Result<void> SubmitForAudit(std::int64_t post_id);
  // Publishes a post waiting for review, or applies a published post's
  // revision. Returns the tag string the revision brings (nullopt when there
  // was none), for the caller to apply with the tag service.
  [[nodiscard]] Result<std::optional<std::string>> Approve(std::int64_t post_id);
  [[nodiscard]] Result<void> Reject(std::int64_t post_id, const std::string& reason);
  [[nodiscard]] Result<void> Lock(std::int64_t post_id, const std::string& reason);
  [[nodiscard]] Result<void> Unlock(std::int64_t post_id);
  [[nodiscard]] Result<void> Pin(std::int64_t post_id, const std::string& pin_type);
  [[nodiscard]] Result<void> Unpin(std::int64_t post_id);
  // Soft delete without loading (callers check that the post exists), with
  // the deletion hook in the same unit of work.
  [[nodiscard]] Result<void> Delete(std::int64_t post_id, std::int64_t author_id);
  [[nodiscard]] Result<void> Restore(std::int64_t post_id);

  // A live post with its author's name, or ErrPostNotFound.
  [[nodiscard]] Result<model::Post> GetByID(std::int64_t id);
  // GetByID of a post every reader may see (published and due); any other
  // post is ErrPostNotFound, as it is to its readers.
  [[nodiscard]] Result<model::Post> GetPublished(std::int64_t id);

  // Paging: a size outside 1..100 becomes 20; page 1 is the first.
  [[nodiscard]] Result<PostPage> List(const std::string& keyword, std::int64_t page,
                                      std::int64_t page_size);
  [[nodiscard]] Result<PostPage> ListAdmin(const std::string& keyword, const std::string& status,
                                           std::int64_t page, std::int64_t page_size);
  [[nodiscard]] Result<PostPage> ListByUser(std::int64_t user_id, const std::string& status,
                                            std::int64_t page, std::int64_t page_size);
  [[nodiscard]] Result<PostPage> ListPendingRevisions(const std::string& keyword, std::int64_t page,
                                                      std::int64_t page_size);
  [[nodiscard]] Result<StudioOverview> GetOverview(std::int64_t user_id);

  // Authors see their own posts; staff from moderator up see every post.
  bool IsPostAccessible(std::int64_t user_id, const std::string& role,
                        std::int64_t post_user_id) const;
  // Approved and due: what every reader may see.
  bool IsPublished(const model::Post& post) const;
  // Members need some experience (level 1) before they may post.
  bool CanCreatePost(std::int64_t user_id);

  // Counts a view once per reader and post; store failures are swallowed.
  void RecordRead(std::int64_t user_id, std::int64_t post_id);
  void RecordGuestRead(const std::string& visitor_id, std::int64_t post_id);

 private:
  Result<model::Post> FindPost(std::int64_t id);
  // Applies a schedule text to `post`: empty or unparsable leaves it as it
  // is; less than 30 minutes ahead fails with ErrScheduledTooSoon.
  Result<void> ApplySchedule(const std::string& text, model::Post& post) const;
  void HomeChanged() const;
  void ListingChanged() const;
  // A page of the public list without keyword, through the listing cache.
  Result<PostPage> ListFromCache(std::int64_t page, std::int64_t page_size);

  db::Querier& db_;
  PostStore& store_;
  const config::AuditSwitchChecker& audit_;
  session::UserAuthFinder& users_;
  const Clock& clock_;
  PostNotifier* notifier_ = nullptr;
  PostDeletionHook* deletion_hook_ = nullptr;
  std::function<void()> home_changed_;
  cache::IdListCache* listing_ = nullptr;
  std::vector<std::function<void()>> listing_listeners_;
};

}  // namespace lv::posts
