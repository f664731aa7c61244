/*
 * Applies the rules for writing, deleting and listing comments, and leaves the SQL to the store.
 * Both ways of creating a comment check the body, then the post or parent, and write through Store
 * in one transaction. Only after that do they fetch the writer's name, record mentions, send
 * notices and re-read the row, so a failure in these later steps cannot undo a comment. The two
 * thread listings ask whether the reader may see the post before they touch any comment. Refusals
 * a caller can act on are returned as they are.
 */
#include "features/comments/comment_service.h"

#include <set>

#include "base/log.h"
#include "common/errors.h"
#include "common/paging.h"
#include "common/text_util.h"
#include "db/querier.h"
#include "features/comments/comment_errors.h"
#include "features/comments/mentions.h"
#include "features/notifications/notification_service.h"
#include "model/levels.h"
#include "model/social.h"

namespace lv::comments {
namespace {

// Members are found by "@name" from level 2 up, so new accounts cannot be
// used to flood others with mentions.
constexpr int kMentionableLevel = 2;
// Caps the picker's list only; ProcessMentions asks for a single member per name.
constexpr std::int64_t kSearchLimit = 5;

// The offset and the limit must come from the same effective size, or neighbouring pages would
// overlap or skip rows. Page 3 at size 20 starts at row 40.
std::int64_t OffsetOf(PageRequest p) { return common::PageOffset(p.page, p.page_size); }
std::int64_t SizeOf(PageRequest p) { return common::EffectivePageSize(p.page_size); }

}  // namespace

// Trimming serves only the blank test. The length is taken from the body as written, so
// surrounding spaces count towards the limit, just as they are stored. It counts code points, so a
// Chinese character of three UTF-8 bytes counts as one.
Result<void> CheckCommentBody(const std::string& body) {
  if (common::TrimSpace(body).empty()) return Fail(ErrCommentEmpty);
  if (common::CodePointCount(body) > kMaxCommentChars) return Fail(ErrCommentTooLong);
  // PostgreSQL text cannot hold NUL.
  if (body.find('\0') != std::string::npos) return Fail(ErrCommentInvalidText);
  return {};
}

Result<model::Comment> CommentService::CreateRoot(std::int64_t user_id, std::int64_t post_id,
                                                  const std::string& body) {
  if (auto ok = CheckCommentBody(body); !ok) return Fail(ok.error());
  auto author = posts_.AuthorOfOpenPost(post_id);
  if (!author) return Fail(author.error());

  // The parent, root and answered member stay unset; that is what makes Create start a new thread
  // with this row as its root.
  model::Comment comment;
  comment.post_id = post_id;
  comment.body = body;
  comment.user_id = user_id;
  if (auto ok = Store(comment); !ok) return Fail("创建评论失败", ok.error());

  std::string writer = WriterName(user_id);
  ProcessMentions(comment, writer);
  // Authors are not told of their own comments. An author who is also mentioned gets two notices,
  // because this step does not know whom ProcessMentions has told.
  if (user_id != *author) {
    Notify(*author, model::kNotifyComment, "新评论", writer + " 评论了你的文章", comment);
  }
  return Reloaded(comment);
}

Result<model::Comment> CommentService::CreateReply(std::int64_t user_id, std::int64_t parent_id,
                                                   const std::string& body) {
  if (auto ok = CheckCommentBody(body); !ok) return Fail(ok.error());
  auto parent = store_.FindByID(parent_id);
  if (!parent) {
    if (parent.error().Is(ErrCommentNotFound)) return Fail(ErrCommentNotFound);
    return Fail("查询父评论失败", parent.error());
  }
  // A reply under a hidden comment or thread would never be shown.
  if (parent->is_deleted) return Fail(ErrCommentNotFound);
  // A root carries its own id as root_id, so the check above has already covered it. For a reply
  // the root must be loaded as well: answering comment 12 in thread 10 is refused when 10 is
  // deleted, even if 12 is visible.
  if (parent->root_id != parent->id) {
    auto root = store_.FindByID(parent->root_id);
    if (!root || root->is_deleted) return Fail(ErrCommentNotFound);
  }
  // Only the check matters here; the author's id is dropped, since a reply notifies the member
  // answered and not the post's author.
  if (auto open = posts_.AuthorOfOpenPost(parent->post_id); !open) return Fail(open.error());

  model::Comment reply;
  reply.post_id = parent->post_id;
  // Copied from the parent instead of using the parent's id, which keeps the thread at two levels:
  // a reply to 12 in thread 10 gets root_id 10 and parent_id 12.
  reply.root_id = parent->root_id;
  reply.parent_id = parent->id;
  reply.reply_to_uid = parent->user_id;
  reply.body = body;
  reply.user_id = user_id;
  if (auto ok = Store(reply); !ok) return Fail("创建回复失败", ok.error());

  std::string writer = WriterName(user_id);
  ProcessMentions(reply, writer);
  if (user_id != parent->user_id) {
    Notify(parent->user_id, model::kNotifyCommentReply, "新回复", writer + " 回复了你的评论",
           reply);
  }
  return Reloaded(reply);
}

Result<void> CommentService::Store(model::Comment& comment) {
  return db_.Transaction([&](db::Querier& tx) -> Result<void> {
    // The statements must go through this bound store; store_ itself would run them outside the
    // transaction. Create also fills the id into the caller's object, which the mentions, notices
    // and Reloaded need afterwards.
    auto store = store_.WithTx(tx);
    if (auto ok = store->Create(comment); !ok) return ok;
    return store->IncrCommentsCount(comment.post_id);
  });
}

model::Comment CommentService::Reloaded(const model::Comment& comment) {
  auto stored = store_.FindByID(comment.id);
  // The comment is already committed, so an error here would wrongly tell the writer that posting
  // failed.
  if (!stored) return comment;
  // FindByID brings the author's name but not that of the member answered, so it takes a second
  // lookup; a name that cannot be read is left empty.
  if (stored->reply_to_uid != 0) {
    stored->reply_to_name = store_.GetUsernameByID(stored->reply_to_uid).value_or("");
  }
  std::vector<model::Comment> one{std::move(*stored)};
  (void)store_.LoadMentions(one);  // the comment stands without its mention list
  return std::move(one.front());
}

std::string CommentService::WriterName(std::int64_t user_id) {
  auto name = store_.GetUsernameByID(user_id);
  // Notices begin with this name, so a failed lookup or an empty name gets a generic word.
  return name && !name->empty() ? *name : "用户";
}

void CommentService::ProcessMentions(const model::Comment& comment,
                                     const std::string& writer_name) {
  std::set<std::int64_t> notified;
  std::size_t looked_up = 0;
  for (const std::string& name : MentionCandidates(comment.body)) {
    // Counts lookups, including those that find nobody: the 20th name is still searched and the
    // 21st ends the loop.
    if (++looked_up > kMaxMentionsPerComment) break;
    auto found = store_.SearchUsersByExp(name, model::LevelThresholds[kMentionableLevel], 1, 0);
    if (!found || found->empty()) continue;
    std::int64_t uid = found->front().uid;
    // A second name reaching the same member is not recorded twice.
    (void)store_.CreateMention({0, comment.id, uid, name});
    // The mention is already recorded at this point, so writers who name themselves are recorded
    // but not notified. If two names both reach member 7, the second insert returns false and 7
    // gets one notice.
    if (uid == comment.user_id || !notified.insert(uid).second) continue;
    Notify(uid, model::kNotifyCommentMention, "新提及", writer_name + " 在评论中 @ 了你", comment);
  }
}

void CommentService::Notify(std::int64_t user_id, const char* type, const char* title,
                            const std::string& content, const model::Comment& comment) {
  if (!notifier_) return;
  auto ok = notifier_->Create(user_id, type, title, content, comment.post_id, comment.id);
  // A lost notice is only logged, because the comment it speaks of is already stored.
  if (!ok) {
    log::Printf("[Comment] {} notice for user {} lost: {}", type, user_id, ok.error().message());
  }
}

Result<void> CommentService::Delete(std::int64_t comment_id, std::int64_t requester_id,
                                    bool is_admin) {
  auto comment = store_.FindByID(comment_id);
  if (!comment) {
    if (comment.error().Is(ErrCommentNotFound)) return Fail(ErrCommentNotFound);
    return Fail("查询评论失败", comment.error());
  }
  // Comes before the permission check, so repeating a deletion succeeds whoever asks.
  if (comment->is_deleted) return {};
  if (!is_admin && comment->user_id != requester_id) return Fail(common::ErrPermissionDenied);
  auto ok = db_.Transaction([&](db::Querier& tx) -> Result<void> {
    auto store = store_.WithTx(tx);
    // The read above ran outside the transaction, so two deletions can both get this far.
    // SoftDelete returns true to one of them, and the count drops by one, not two.
    auto flagged = store->SoftDelete(comment_id);
    if (!flagged) return Fail(flagged.error());
    if (!*flagged) return {};  // deleted meanwhile: counted down by that deletion
    return store->DecrCommentsCount(comment->post_id);
  });
  if (!ok) return Fail("删除评论失败", ok.error());
  return {};
}

Result<CountedPage<model::Comment>> CommentService::ListRootComments(std::int64_t post_id,
                                                                     const Reader& reader,
                                                                     PageRequest paging) {
  if (auto readable = posts_.CheckReadable(post_id, reader); !readable)
    return Fail(readable.error());
  auto page = store_.FindRootComments(post_id, OffsetOf(paging), SizeOf(paging));
  if (!page) return Fail(page.error());
  (void)store_.LoadMentions(page->items);  // comments show without their mention links
  return page;
}

Result<CountedPage<model::Comment>> CommentService::ListReplies(std::int64_t post_id,
                                                                std::int64_t root_id,
                                                                const Reader& reader,
                                                                std::optional<PageRequest> paging) {
  if (auto readable = posts_.CheckReadable(post_id, reader); !readable)
    return Fail(readable.error());
  auto root = store_.FindByID(root_id);
  if (!root) {
    if (root.error().Is(ErrCommentNotFound)) return Fail(ErrCommentNotFound);
    return Fail("查询回复失败", root.error());
  }
  // The thread must belong to the post that was just checked. Otherwise a reader allowed to see
  // post 5 could fetch a thread of post 9 by passing its root id.
  if (root->post_id != post_id || root->parent_id || root->is_deleted) {
    return Fail(ErrCommentNotFound);
  }
  auto page = paging ? store_.FindReplies(root_id, OffsetOf(*paging), SizeOf(*paging))
                     : store_.FindReplies(root_id, 0, -1);
  if (!page) return Fail("查询回复失败", page.error());
  (void)store_.LoadMentions(page->items);  // as for roots
  return page;
}

Result<CountedPage<AdminCommentRow>> CommentService::ListAllComments(const std::string& keyword,
                                                                     bool show_deleted,
                                                                     PageRequest paging) {
  // No reader is checked here, so callers must restrict access themselves; the staff route does so
  // with its guards.
  return store_.ListAllComments(keyword, show_deleted, OffsetOf(paging), SizeOf(paging));
}

Result<std::vector<UserSearchResult>> CommentService::SearchUsers(const std::string& keyword,
                                                                  std::int64_t follower_uid) {
  // Uses the same level threshold as ProcessMentions, so the picker does not offer members whom a
  // mention could not reach.
  auto found = store_.SearchUsersByExp(keyword, model::LevelThresholds[kMentionableLevel],
                                       kSearchLimit, follower_uid);
  if (!found) return Fail("搜索用户失败", found.error());
  return found;
}

}  // namespace lv::comments
