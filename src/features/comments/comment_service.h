// Discussion under a post, in two-level threads: top-level comments (roots)
// and under each root one flat list of replies, each naming the member it
// answers. Comments mention members with "@name"; the post's author, the
// member answered and the members mentioned are notified, never the writer.
//
// A comment is written with its post's comment count in one transaction, so
// the count never drifts from the rows; mentions and notices follow the
// commit and never fail the comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "features/comments/comment_repo.h"
#include "model/comment.h"

namespace lv::db {
class Querier;
}
namespace lv::notifications {
class Notifier;
}

namespace lv::comments {

// Who reads a thread: user_id 0 and an empty role for a visitor.
struct Reader {
  std::int64_t user_id = 0;
  std::string role;
};

// What comments need to know of a post before one is written under it, or
// its thread is read.
class CommentablePosts {
 public:
  virtual ~CommentablePosts() = default;
  // The author of a post that readers can see and that takes comments;
  // ErrCommentPostNotFound or ErrCommentsClosed otherwise.
  [[nodiscard]] virtual Result<std::int64_t> AuthorOfOpenPost(std::int64_t post_id) = 0;
  // Whether `reader` may read the post, and so its thread: anyone when it is
  // published, otherwise its author and staff. posts::ErrPostNotFound when
  // not, or when there is no such post.
  [[nodiscard]] virtual Result<void> CheckReadable(std::int64_t post_id, const Reader& reader) = 0;
};

// A page of a list; a page below 1 is the first, a size outside 1..100 is 20.
struct PageRequest {
  std::int64_t page = 1;
  std::int64_t page_size = 20;
};

// At most this many distinct names are looked up per comment.
inline constexpr std::size_t kMaxMentionsPerComment = 20;

class CommentService {
 public:
  // `notifier` may be null: then nobody is notified.
  CommentService(db::Querier& db, CommentStore& store, CommentablePosts& posts,
                 notifications::Notifier* notifier)
      : db_(db), store_(store), posts_(posts), notifier_(notifier) {}

  // A root comment under a post readers can see and that takes comments.
  // The body is stored as written (not trimmed).
  [[nodiscard]] Result<model::Comment> CreateRoot(std::int64_t user_id, std::int64_t post_id,
                                                  const std::string& body);
  // A reply to a visible comment of a thread whose root is visible, under a
  // post that still takes comments. It joins the root's flat list.
  [[nodiscard]] Result<model::Comment> CreateReply(std::int64_t user_id, std::int64_t parent_id,
                                                   const std::string& body);
  // By the author, or anyone when `is_admin`. Deleting a deleted comment
  // succeeds and changes nothing. Replies of a deleted root stay stored.
  [[nodiscard]] Result<void> Delete(std::int64_t comment_id, std::int64_t requester_id,
                                    bool is_admin);

  // The thread of a post `reader` may read (CommentablePosts::CheckReadable):
  // one page of its roots, newest first.
  [[nodiscard]] Result<CountedPage<model::Comment>> ListRootComments(std::int64_t post_id,
                                                                     const Reader& reader,
                                                                     PageRequest paging);
  // The visible replies of the visible root `root_id` of post `post_id`,
  // which `reader` may read, oldest first: one page, or all of them without
  // `paging`. ErrCommentNotFound when `root_id` is not such a root.
  [[nodiscard]] Result<CountedPage<model::Comment>> ListReplies(std::int64_t post_id,
                                                                std::int64_t root_id,
                                                                const Reader& reader,
                                                                std::optional<PageRequest> paging);
  [[nodiscard]] Result<CountedPage<AdminCommentRow>> ListAllComments(const std::string& keyword,
                                                                     bool show_deleted,
                                                                     PageRequest paging);
  // Up to 5 members of level 2 or above whose name contains `keyword`, those
  // `follower_uid` follows first.
  [[nodiscard]] Result<std::vector<UserSearchResult>> SearchUsers(const std::string& keyword,
                                                                  std::int64_t follower_uid);

 private:
  // Inserts `comment` and counts it on its post, in one transaction.
  Result<void> Store(model::Comment& comment);
  // The stored comment as lists show it; `comment` itself when re-reading fails.
  model::Comment Reloaded(const model::Comment& comment);
  std::string WriterName(std::int64_t user_id);
  // Records and notifies the members mentioned in `comment`.
  void ProcessMentions(const model::Comment& comment, const std::string& writer_name);
  void Notify(std::int64_t user_id, const char* type, const char* title, const std::string& content,
              const model::Comment& comment);

  db::Querier& db_;
  CommentStore& store_;
  CommentablePosts& posts_;
  notifications::Notifier* notifier_;
};

// Checks a comment body: not blank, at most kMaxCommentChars characters,
// no NUL character.
[[nodiscard]] Result<void> CheckCommentBody(const std::string& body);

}  // namespace lv::comments
