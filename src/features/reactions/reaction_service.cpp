/*
 * Switches a member's like or dislike of a post on and off and reads the current state back. Each
 * toggle first asks for the post's author, so an unavailable post fails before any write. It then
 * passes two sets of member pointers to one shared routine, which moves rows and counters inside a
 * transaction. A new like is noted in the author's daily summary only after that transaction has
 * succeeded.
 */
#include "features/reactions/reaction_service.h"

#include <absl/time/time.h>

#include "base/local_time.h"
#include "base/log.h"
#include "db/querier.h"

namespace lv::reactions {

// With 3 dislikes, one of them this member's, a like deletes the dislike row (dislikes 2), inserts
// a like row (likes +1) and gives true; liking again deletes that row (likes -1) and gives false.
Result<bool> ReactionService::Toggle(std::int64_t user_id, std::int64_t post_id, const Side& mine,
                                     const Side& other) {
  bool now_on = false;
  auto ok = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    auto store = store_.WithTx(tx);
    // Must come before the first delete, whose result decides which way the toggle goes.
    if (auto locked = store->LockReaction(user_id, post_id); !locked) return locked;
    auto removed = ((*store).*mine.remove)(user_id, post_id);
    if (!removed) return Fail(removed.error());
    if (*removed) return ((*store).*mine.add)(post_id, -1);

    auto dropped = ((*store).*other.remove)(user_id, post_id);
    if (!dropped) return Fail(dropped.error());
    if (*dropped) {
      if (auto undone = ((*store).*other.add)(post_id, -1); !undone) return undone;
    }
    auto created = ((*store).*mine.create)(user_id, post_id);
    if (!created) return Fail(created.error());
    now_on = true;
    // The row was there already and so is counted; the reaction still reads as on.
    if (!*created) return {};
    return ((*store).*mine.add)(post_id, 1);
  });
  if (!ok) return Fail(ok.error());
  return now_on;
}

Result<bool> ReactionService::ToggleLike(std::int64_t user_id, std::int64_t post_id) {
  auto author = posts_.AuthorOfVisiblePost(post_id);
  if (!author) return Fail(author.error());
  auto liked = Toggle(
      user_id, post_id,
      {&ReactionStore::CreateLike, &ReactionStore::DeleteLike, &ReactionStore::IncrPostLikes},
      {&ReactionStore::CreateDislike, &ReactionStore::DeleteDislike,
       &ReactionStore::IncrPostDislikes});
  // Runs outside the transaction, so a failed summary leaves the like standing. Taking a like back
  // does not touch the summary.
  if (liked && *liked && *author != user_id) RecordDailyLike(*author, user_id);
  return liked;
}

Result<bool> ReactionService::ToggleDislike(std::int64_t user_id, std::int64_t post_id) {
  if (auto author = posts_.AuthorOfVisiblePost(post_id); !author) return Fail(author.error());
  return Toggle(
      user_id, post_id,
      {&ReactionStore::CreateDislike, &ReactionStore::DeleteDislike,
       &ReactionStore::IncrPostDislikes},
      {&ReactionStore::CreateLike, &ReactionStore::DeleteLike, &ReactionStore::IncrPostLikes});
}

void ReactionService::RecordDailyLike(std::int64_t author_uid, std::int64_t liker_uid) {
  // The day of the like in the site's own calendar.
  std::string date = CalendarDay(absl::FromChrono(clock_.Now()), LocalZone());
  if (auto ok = store_.UpsertDailyLikeSummary(author_uid, date, liker_uid); !ok) {
    log::Printf("[Reaction] like of user {} not gathered: {}", liker_uid, ok.error().message());
  }
}

Result<std::string> ReactionService::GetReaction(std::int64_t user_id, std::int64_t post_id) {
  auto liked = store_.HasLike(user_id, post_id);
  // A failed read is returned as an error, not reported as no reaction.
  if (!liked) return Fail(liked.error());
  if (*liked) return std::string(kReactionLiked);
  auto disliked = store_.HasDislike(user_id, post_id);
  if (!disliked) return Fail(disliked.error());
  return std::string(*disliked ? kReactionDisliked : kReactionNone);
}

Result<ReactionCounts> ReactionService::GetPostCounts(std::int64_t post_id) {
  return store_.GetPostCounts(post_id);
}

}  // namespace lv::reactions
