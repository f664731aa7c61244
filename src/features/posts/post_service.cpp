/*
 * Carries a post from draft through review to publication, and serves the lists and reads around
 * it. The methods that edit, review, lock or pin a post load the live row, check its state, change
 * the copy in memory and save only the column groups they touched, so the version read with the
 * row makes a concurrent write fail the save. Caches are dropped and the author is notified only
 * after that save succeeds. An edit to an approved post waits in the pending fields until Approve
 * copies it over the live ones or Reject clears it.
 */
#include "features/posts/post_service.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "base/time_format.h"
#include "common/text_util.h"
#include "config/site_settings.h"
#include "db/querier.h"
#include "db/unit_of_work.h"
#include "features/posts/excerpt.h"
#include "features/posts/post_errors.h"
#include "model/post.h"
#include "model/roles.h"
#include "session/user_lookup.h"

namespace lv::posts {
namespace {

constexpr auto kMinScheduleLead = std::chrono::minutes(30);

// A category id as sent: an unsigned decimal above zero, else none.
std::optional<std::int64_t> ParseCategoryID(const std::string& text) {
  // from_chars skips no spaces and takes no plus sign, and it may stop early: "12" gives 12, while
  // "12a" parses 12 but leaves end before the last character and so gives none. A number too large
  // for 64 bits sets ec, and "-3" parses but fails the test for a positive id.
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
    return std::nullopt;
  }
  return id;
}

// The fields an author sets directly, on create and on every edit.
void ApplyAttributes(const PostDraft& draft, model::Post& post) {
  // These take effect as soon as the post is saved, even on an approved post whose new text still
  // waits for review.
  post.visibility = draft.visibility;
  post.post_type = draft.post_type;
  post.reprint_prohibited = draft.reprint_prohibited;
}

// The fields that are part of what staff review: live at once on a post
// that is not published yet, part of the revision on a published one.
void ApplyReviewedAttributes(const PostDraft& draft, model::Post& post) {
  post.reprint_source = draft.reprint_source;
  post.declaration = draft.declaration;
  post.category_id = ParseCategoryID(draft.category_id);
}

// Empties everything a revision carries, so nothing of an old one can leak into the next. Callers
// that need a pending value must copy it out first.
void ClearRevision(model::Post& post) {
  post.pending_title.clear();
  post.pending_body.clear();
  post.pending_category_id.reset();
  post.pending_reprint_source.clear();
  post.pending_declaration.clear();
  post.pending_tags.clear();
}

// The body alone marks a revision: a pending title, category or tags without a body do not count
// as one.
bool HasRevision(const model::Post& post) { return !post.pending_body.empty(); }

// posts.title holds at most this many characters.
constexpr std::size_t kMaxTitleChars = 200;

// A keyword longer than any title cannot match one: answered without a scan.
bool Searchable(const std::string& keyword) {
  // Counts code points, not bytes: 200 Chinese characters take 600 bytes in UTF-8 and still pass.
  return common::CodePointCount(keyword) <= kMaxTitleChars;
}

}  // namespace

PostService::PostService(db::Querier& db, PostStore& store, const config::AuditSwitchChecker& audit,
                         session::UserAuthFinder& users, const Clock& clock)
    : db_(db), store_(store), audit_(audit), users_(users), clock_(clock) {}

// Every change that alters the home page also alters the public list.
void PostService::HomeChanged() const {
  // The home page callback is optional and runs before the list is invalidated.
  if (home_changed_) home_changed_();
  ListingChanged();
}

void PostService::ListingChanged() const {
  // The cached ids go first, so a listener that reads the list again does not get the old ones.
  if (listing_ != nullptr) listing_->Invalidate();
  for (const auto& listener : listing_listeners_) listener();
}

// Loads the row that a change starts from, including the version Save compares. Not-found passes
// through unchanged so callers can still recognise it; other failures are wrapped with a message.
Result<model::Post> PostService::FindPost(std::int64_t id) {
  auto post = store_.FindByID(id);
  if (!post) {
    if (post.error().Is(ErrPostNotFound)) return Fail(post.error());
    return Fail("查询帖子失败", post.error());
  }
  return post;
}

// Same error handling as FindPost, but the post also carries its author's name, for reading rather
// than for changing.
Result<model::Post> PostService::GetByID(std::int64_t id) {
  auto post = store_.FindByIDWithAuthor(id);
  if (!post) {
    if (post.error().Is(ErrPostNotFound)) return Fail(post.error());
    return Fail("查询帖子失败", post.error());
  }
  return post;
}

Result<void> PostService::ApplySchedule(const std::string& text, model::Post& post) const {
  // Empty or unparsable text leaves the post's present publish time as it is.
  if (text.empty()) return {};
  auto when = ParseRFC3339(text);
  if (!when) return {};
  // With the clock at 10:00:00, a publish time of 10:29:59 is refused and 10:30:00 is accepted.
  // Past times give a negative difference and are refused too.
  if (*when - clock_.Now() < kMinScheduleLead) return Fail(ErrScheduledTooSoon);
  post.scheduled_at = *when;
  return {};
}

Result<model::Post> PostService::Create(std::int64_t user_id, const PostDraft& draft) {
  model::Post post;
  post.title = draft.title;
  post.body = draft.body;
  post.excerpt = MakeExcerpt(draft.body);
  post.user_id = user_id;
  // With auditing on, a new post starts as a draft and must go through SubmitForAudit and Approve;
  // with it off, the post is approved at once.
  post.status = audit_.IsAuditEnabled() ? model::kPostDraft : model::kPostApproved;
  post.allow_comment = true;
  ApplyAttributes(draft, post);
  ApplyReviewedAttributes(draft, post);
  if (auto ok = ApplySchedule(draft.scheduled_at, post); !ok) return Fail(ok.error());
  // The store fills in the id, times and defaults, so the post returned below is complete only
  // after this call.
  if (auto ok = store_.Create(post); !ok) return Fail(ok.error());
  HomeChanged();
  return post;
}

Result<void> PostService::Update(std::int64_t post_id, const PostDraft& draft) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  // A pending post is frozen so that staff decide on the text they were shown; a locked one stays
  // closed to its author until Unlock.
  if (post->status == model::kPostPending || post->is_locked) {
    return Fail(ErrPostCannotEdit);
  }
  ApplyAttributes(draft, *post);
  // A refusal here leaves the stored row untouched, since everything so far changed only the copy
  // in memory.
  if (auto ok = ApplySchedule(draft.scheduled_at, *post); !ok) return Fail(ok.error());
  if (post->status == model::kPostApproved) {
    // The live text, category, reprint source, declaration and tags stay
    // until staff approve the revision that carries the new ones.
    post->pending_title = draft.title;
    // This field makes HasRevision true. A second edit before review overwrites the first, so a
    // post holds at most one revision.
    post->pending_body = draft.body;
    post->pending_category_id = ParseCategoryID(draft.category_id);
    post->pending_reprint_source = draft.reprint_source;
    post->pending_declaration = draft.declaration;
    post->pending_tags = draft.tags;
    // The reason belonged to an earlier revision that was sent back, and this one has not been
    // judged yet.
    post->reject_reason.clear();
  } else {
    ApplyReviewedAttributes(draft, *post);
    post->title = draft.title;
    post->body = draft.body;
    post->excerpt = MakeExcerpt(draft.body);
    // Editing a rejected post makes it a draft again, so it needs a new SubmitForAudit before
    // staff can approve it.
    if (post->status == model::kPostRejected) {
      post->status = model::kPostDraft;
      post->reject_reason.clear();
    }
  }
  // The review group is needed because both branches may change the status or the reject reason.
  if (auto ok = store_.Save(*post, PostFields::kText | PostFields::kAttrs | PostFields::kReview);
      !ok) {
    return Fail(ok.error());
  }
  HomeChanged();
  return {};
}

Result<void> PostService::SubmitForAudit(std::int64_t post_id) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  if (post->is_locked) return Fail(ErrPostCannotEdit);
  // Approved posts are refused: their edits are already held as a revision, which Approve accepts
  // without a submission.
  if (post->status != model::kPostDraft && post->status != model::kPostRejected) {
    return Fail(ErrPostCannotSubmit);
  }
  post->status = model::kPostPending;
  // No cache is dropped, because neither the old status nor the new one is publicly listed.
  return store_.Save(*post, PostFields::kReview);
}

Result<std::optional<std::string>> PostService::Approve(std::int64_t post_id) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  std::optional<std::string> revision_tags;
  // Tested before the status, because a post with a revision is normally approved already and
  // would fail the pending check below.
  if (HasRevision(*post)) {
    post->title = post->pending_title;
    post->body = post->pending_body;
    // Built from the body just copied in, so this line must follow that assignment.
    post->excerpt = MakeExcerpt(post->body);
    post->category_id = post->pending_category_id;
    post->reprint_source = post->pending_reprint_source;
    post->declaration = post->pending_declaration;
    // Handed back because this method does not apply tags itself. The result is empty for a first
    // approval, but holds a string, possibly an empty one, when a revision was approved; the copy
    // must precede ClearRevision.
    revision_tags = post->pending_tags;
    ClearRevision(*post);
  } else if (post->status == model::kPostPending) {
    // A publish time still ahead stays, so the scheduler publishes the post then.
    if (post->scheduled_at && *post->scheduled_at <= clock_.Now()) post->scheduled_at.reset();
  } else {
    return Fail(ErrPostCannotApprove);
  }
  post->status = model::kPostApproved;
  post->reject_reason.clear();
  // The attribute group covers the category, reprint source, declaration and publish time set
  // above; leaving it out would lose them.
  if (auto ok = store_.Save(*post, PostFields::kText | PostFields::kAttrs | PostFields::kReview);
      !ok) {
    return Fail(ok.error());
  }
  HomeChanged();
  if (notifier_) notifier_->NotifyPostApproved(post->user_id, post->title, post->id);
  return revision_tags;
}

Result<void> PostService::Reject(std::int64_t post_id, const std::string& reason) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  // An approved post without a revision may be rejected too, which takes it out of the public
  // list.
  if (post->status != model::kPostPending && post->status != model::kPostApproved) {
    return Fail(ErrPostCannotReject);
  }
  if (HasRevision(*post)) {
    // Only the revision is sent back; the published post stays as it is.
    ClearRevision(*post);
  } else {
    post->status = model::kPostRejected;
  }
  post->reject_reason = reason;
  // The text group is saved for the cleared revision, whose fields belong to it.
  if (auto ok = store_.Save(*post, PostFields::kText | PostFields::kReview); !ok) {
    return Fail(ok.error());
  }
  ListingChanged();
  if (notifier_) notifier_->NotifyPostRejected(post->user_id, post->title, reason, post->id);
  return {};
}

Result<void> PostService::Lock(std::int64_t post_id, const std::string& reason) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  // Since SubmitForAudit refuses locked posts in turn, a post does not become both locked and
  // pending through these methods.
  if (post->status == model::kPostPending) return Fail(ErrPostCannotLock);
  post->is_locked = true;
  post->lock_reason = reason;
  // The lock group alone is written, and the list caches stay because listing does not depend on
  // the lock.
  if (auto ok = store_.Save(*post, PostFields::kLock); !ok) return Fail(ok.error());
  if (notifier_) notifier_->NotifyPostLocked(post->user_id, post->title, reason, post->id);
  return {};
}

Result<void> PostService::Unlock(std::int64_t post_id) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  if (!post->is_locked) return Fail(ErrPostCannotUnlock);
  post->is_locked = false;
  post->lock_reason.clear();
  if (auto ok = store_.Save(*post, PostFields::kLock); !ok) return Fail(ok.error());
  if (notifier_) notifier_->NotifyPostUnlocked(post->user_id, post->title, post->id);
  return {};
}

Result<void> PostService::Pin(std::int64_t post_id, const std::string& pin_type) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  post->pin_type = pin_type;
  // Pinning a post again renews this time, which the public order sorts by.
  post->pinned_at = clock_.Now();
  if (auto ok = store_.Save(*post, PostFields::kPin); !ok) return Fail(ok.error());
  ListingChanged();
  return {};
}

Result<void> PostService::Unpin(std::int64_t post_id) {
  auto post = FindPost(post_id);
  if (!post) return Fail(post.error());
  post->pin_type.clear();
  post->pinned_at.reset();
  if (auto ok = store_.Save(*post, PostFields::kPin); !ok) return Fail(ok.error());
  ListingChanged();
  return {};
}

Result<void> PostService::Delete(std::int64_t post_id, std::int64_t author_id) {
  return db::RunUnitOfWork(db_, [&](db::UnitOfWork& work) -> Result<void> {
    // The store is bound to the transaction, so the deletion and the hook's work belong to the
    // same unit of work.
    auto deleted = store_.WithTx(work.tx())->SoftDelete(post_id);
    if (!deleted) return Fail(deleted.error());
    // A post deleted meanwhile by another request was charged there.
    if (*deleted && deletion_hook_) {
      // A failing hook fails the whole unit, so the deletion is not committed without it.
      if (auto ok = deletion_hook_->OnPostDeleted(work, author_id, post_id); !ok) {
        return Fail(ok.error());
      }
    }
    // Dropping the caches before the commit would let another request reload them with the post
    // still in the list.
    work.AfterCommit([this] { HomeChanged(); });
    return {};
  });
}

Result<void> PostService::Restore(std::int64_t post_id) {
  auto ok = store_.Restore(post_id);
  if (ok) ListingChanged();
  return ok;
}

Result<PostPage> PostService::List(const std::string& keyword, std::int64_t page,
                                   std::int64_t page_size) {
  // Only the list without a keyword is cached. When the cached path fails, the request falls
  // through to the ordinary query instead of returning the error.
  if (keyword.empty() && listing_ != nullptr) {
    if (auto cached = ListFromCache(page, page_size)) return cached;
  }
  if (!Searchable(keyword)) return PostPage{};
  return store_.FindPageable(keyword, common::PageOffset(page, page_size),
                             common::EffectivePageSize(page_size));
}

Result<PostPage> PostService::ListFromCache(std::int64_t page, std::int64_t page_size) {
  // Loads the ids of the whole list once; each page then reads just its own rows.
  auto ids = listing_->GetOrLoad([this] { return store_.FindListedIDs(); });
  if (!ids) return Fail(ids.error());
  const auto& all = **ids;
  PostPage out;
  out.total = static_cast<std::int64_t>(all.size());
  const std::int64_t offset = common::PageOffset(page, page_size);
  // A page past the end is empty but still reports the total; the iterators below would otherwise
  // run out of range.
  if (offset >= out.total) return out;
  // With 45 ids, offset 40 and page size 20, this is min(5, 20) + 40 = 45. Taking the minimum
  // before adding keeps the sum within the list and free of overflow.
  const std::int64_t end =
      std::min(out.total - offset, common::EffectivePageSize(page_size)) + offset;
  std::vector<std::int64_t> slice(all.begin() + offset, all.begin() + end);
  auto posts = store_.FindListedByIDs(slice);
  if (!posts) return Fail(posts.error());
  // Back into list order; a post unlisted since the list was read is left out.
  std::unordered_map<std::int64_t, model::Post*> by_id;
  // The pointers refer into *posts, which must not grow or be reordered until the loop below has
  // moved the posts out.
  for (auto& p : *posts) by_id[p.id] = &p;
  out.posts.reserve(slice.size());
  for (std::int64_t id : slice) {
    if (auto it = by_id.find(id); it != by_id.end()) out.posts.push_back(std::move(*it->second));
  }
  return out;
}

Result<PostPage> PostService::ListAdmin(const std::string& keyword, const std::string& status,
                                        std::int64_t page, std::int64_t page_size) {
  if (!Searchable(keyword)) return PostPage{};
  return store_.FindAdminPageable(keyword, status, common::PageOffset(page, page_size),
                                  common::EffectivePageSize(page_size));
}

Result<PostPage> PostService::ListByUser(std::int64_t user_id, const std::string& status,
                                         std::int64_t page, std::int64_t page_size) {
  return store_.FindByUserIDAndStatus(user_id, status, common::PageOffset(page, page_size),
                                      common::EffectivePageSize(page_size));
}

Result<PostPage> PostService::ListPendingRevisions(const std::string& keyword, std::int64_t page,
                                                   std::int64_t page_size) {
  if (!Searchable(keyword)) return PostPage{};
  return store_.FindPendingRevisions(keyword, common::PageOffset(page, page_size),
                                     common::EffectivePageSize(page_size));
}

Result<StudioOverview> PostService::GetOverview(std::int64_t user_id) {
  return store_.GetOverviewByUserID(user_id);
}

bool PostService::IsPostAccessible(std::int64_t user_id, const std::string& role,
                                   std::int64_t post_user_id) const {
  return user_id == post_user_id || model::HasMinRole(role, model::kRoleModerator);
}

void HidePrivateState(model::Post& post) {
  // Changes only the copy in memory. Such a copy must not be passed to Save with the text, review
  // or lock group, or the stored values would be wiped.
  ClearRevision(post);
  post.reject_reason.clear();
  post.lock_reason.clear();
}

Result<model::Post> PostService::GetPublished(std::int64_t id) {
  auto post = GetByID(id);
  if (!post) return post;
  // Answers as if the post did not exist, so a caller cannot tell an unpublished post from a
  // missing one.
  if (!IsPublished(*post)) return Fail(ErrPostNotFound);
  return post;
}

bool PostService::IsPublished(const model::Post& post) const {
  // An approved post with a future publish time is not published yet; it becomes so at the exact
  // moment the clock reaches that time. Visibility is not considered here.
  return post.status == model::kPostApproved &&
         (!post.scheduled_at || *post.scheduled_at <= clock_.Now());
}

bool PostService::CanCreatePost(std::int64_t user_id) {
  // Must precede the cast: -1 would turn into a huge unsigned id.
  if (user_id <= 0) return false;
  auto user = users_.FindByIDForAuth(static_cast<std::uint64_t>(user_id));
  // A failed lookup counts as no permission, and so does zero experience in exp.
  return user && user->exp > 0;
}

// The result is dropped on purpose: a repeated read or a failed write must not disturb the reader.
// The time comes from the injected clock, which the store's two-second rule is measured against.
void PostService::RecordRead(std::int64_t user_id, std::int64_t post_id) {
  (void)store_.RecordRead(user_id, post_id, clock_.Now());
}

void PostService::RecordGuestRead(const std::string& visitor_id, std::int64_t post_id) {
  (void)store_.RecordGuestRead(visitor_id, post_id, clock_.Now());
}

}  // namespace lv::posts
