// Likes and dislikes of posts. A member holds at most one reaction per post:
// liking drops an earlier dislike and the reverse; repeating a reaction
// takes it back. The posts' counters move in the same transaction as the
// rows, and one member's toggles of one post run one at a time, so a
// double click never leaves a counter apart from its rows.
//
// Every new like by someone other than the author joins the author's
// summary of the day, which the message centre turns into one notice.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "features/reactions/reaction_repo.h"

namespace lv::db {
class Querier;
}
namespace lv::posts {
class PostService;
}

namespace lv::reactions {

inline constexpr char kReactionLiked[] = "liked";
inline constexpr char kReactionDisliked[] = "disliked";
inline constexpr char kReactionNone[] = "none";

// The posts a member may react to: those every reader can see. Gives the
// author, or posts::ErrPostNotFound.
class ReactablePosts {
 public:
  virtual ~ReactablePosts() = default;
  [[nodiscard]] virtual Result<std::int64_t> AuthorOfVisiblePost(std::int64_t post_id) = 0;
};

class ReactionService {
 public:
  ReactionService(db::Querier& db, ReactionStore& store, ReactablePosts& posts, const Clock& clock)
      : db_(db), store_(store), posts_(posts), clock_(clock) {}

  // True when the member now likes the post.
  [[nodiscard]] Result<bool> ToggleLike(std::int64_t user_id, std::int64_t post_id);
  // True when the member now dislikes the post.
  [[nodiscard]] Result<bool> ToggleDislike(std::int64_t user_id, std::int64_t post_id);
  // kReactionLiked, kReactionDisliked or kReactionNone.
  [[nodiscard]] Result<std::string> GetReaction(std::int64_t user_id, std::int64_t post_id);
  [[nodiscard]] Result<ReactionCounts> GetPostCounts(std::int64_t post_id);

 private:
  // Runs one toggle: `mine` is the reaction being toggled, `other` the one
  // it excludes.
  struct Side {
    Result<bool> (ReactionStore::*create)(std::int64_t, std::int64_t);
    Result<bool> (ReactionStore::*remove)(std::int64_t, std::int64_t);
    Result<void> (ReactionStore::*add)(std::int64_t, int);
  };
  Result<bool> Toggle(std::int64_t user_id, std::int64_t post_id, const Side& mine,
                      const Side& other);
  // Adds the like to the author's day; best effort.
  void RecordDailyLike(std::int64_t author_uid, std::int64_t liker_uid);

  db::Querier& db_;
  ReactionStore& store_;
  ReactablePosts& posts_;
  const Clock& clock_;
};

}  // namespace lv::reactions
