// The post rules over a real database: every transition of a post's life,
// revisions, schedules, listing orders, and view counting.
#include "features/posts/post_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "config/site_settings.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "features/accounts/user_repo.h"
#include "features/posts/post_errors.h"
#include "features/posts/post_repo.h"
#include "model/roles.h"
#include "support/roles.h"
#include "support/test_db.h"

namespace lv::posts {
namespace {

using std::chrono::minutes;

// The schema and the settings store of a fresh test database.
std::unique_ptr<config::SiteSettings> MigratedSettings(::lv::testing::TestDatabase& db) {
  EXPECT_TRUE(db::Migrate(db.pool(), db::Tables()));
  ::lv::testing::UseStandardRoles();
  return std::move(config::SiteSettings::New(db.pool()).value());
}

// Whether an operation succeeded, whatever it returned.
template <class T>
Result<void> Outcome(const Result<T>& r) {
  if (r) return {};
  return Fail(r.error());
}

class PostServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Set(std::chrono::system_clock::now());
    service_.WithHomePageInvalidator([this] { ++home_changes_; });
    author_ = AddUser("author", 10);
  }

  std::int64_t AddUser(const std::string& name, std::int64_t exp) {
    auto row = db_.pool().ExecOne(
        "INSERT INTO users (created_at, updated_at, email, password_hash, username, exp) "
        "VALUES (NOW(), NOW(), $1, 'x', $2, $3) RETURNING id",
        db::Args(name + "@example.com", name, exp));
    EXPECT_TRUE(row);
    return (*row)[0].as<std::int64_t>();
  }

  void SetReview(bool on) { ASSERT_TRUE(settings_->SetBool("audit.enabled", on)); }

  model::Post NewPost(const std::string& title, const std::string& body = "正文") {
    auto post = service_.Create(author_, {.title = title, .body = body, .visibility = "public"});
    EXPECT_TRUE(post) << post.error().message();
    return *post;
  }
  model::Post Published(const std::string& title) {
    SetReview(false);
    return NewPost(title);
  }
  model::Post Load(std::int64_t id) { return service_.GetByID(id).value(); }
  std::vector<std::string> PublicTitles() {
    std::vector<std::string> titles;
    posts::PostPage page = service_.List("", 1, 100).value();
    for (const auto& p : page.posts) titles.push_back(p.title);
    return titles;
  }
  std::string RFC3339(TimePoint t) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    std::time_t tt = secs;
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&tt));
    return buf;
  }

  ::lv::testing::TestDatabase db_;
  std::unique_ptr<config::SiteSettings> settings_ = MigratedSettings(db_);
  posts::PostRepo repo_{db_.pool()};
  accounts::UserRepo users_{db_.pool()};
  ManualClock clock_;
  PostService service_{db_.pool(), repo_, *settings_, users_, clock_};
  int home_changes_ = 0;
  std::int64_t author_ = 0;
};

TEST_F(PostServiceTest, ReviewSwitchDecidesTheStatusOfANewPost) {
  SetReview(true);
  model::Post draft = NewPost("审核中");
  EXPECT_EQ(draft.status, "draft");
  EXPECT_TRUE(draft.allow_comment);
  SetReview(false);
  model::Post live = NewPost("直接发布");
  EXPECT_EQ(live.status, "approved");
  EXPECT_EQ(PublicTitles(), std::vector<std::string>{"直接发布"});
  EXPECT_EQ(home_changes_, 2);
}

TEST_F(PostServiceTest, CreateStoresDefaultsAndParsesTheCategory) {
  SetReview(false);
  struct Case {
    std::string category;
    std::optional<std::int64_t> stored;
  } cases[] = {{"7", 7},
               {"0", std::nullopt},
               {"-3", std::nullopt},
               {"abc", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    auto post = service_.Create(author_, {.title = "t", .body = "b", .category_id = c.category});
    ASSERT_TRUE(post);
    model::Post stored = Load(post->id);
    EXPECT_EQ(stored.category_id, c.stored) << c.category;
    EXPECT_EQ(stored.visibility, "public");
    EXPECT_EQ(stored.post_type, "original");
    EXPECT_EQ(stored.author_name, "author");
  }
}

TEST_F(PostServiceTest, Schedules) {
  SetReview(false);
  auto soon = service_.Create(
      author_, {.title = "太早", .body = "b", .scheduled_at = RFC3339(clock_.Now() + minutes(29))});
  ASSERT_FALSE(soon);
  EXPECT_TRUE(soon.error().Is(ErrScheduledTooSoon));
  EXPECT_EQ(soon.error().message(), "定时发布时间至少需晚于当前 30 分钟");

  auto later = service_.Create(
      author_, {.title = "定时", .body = "b", .scheduled_at = RFC3339(clock_.Now() + minutes(31))});
  ASSERT_TRUE(later);
  EXPECT_TRUE(Load(later->id).scheduled_at.has_value());
  auto bad = service_.Create(
      author_, {.title = "格式不对", .body = "b", .scheduled_at = "2025-01-01 10:00"});
  ASSERT_TRUE(bad);
  EXPECT_FALSE(Load(bad->id).scheduled_at.has_value());
  // The scheduled post stays out of the public list until its time.
  EXPECT_EQ(PublicTitles(), std::vector<std::string>{"格式不对"});
  EXPECT_EQ(service_.List("", 1, 20).value().total, 1);
  auto mine = service_.ListByUser(author_, "", 1, 20).value();
  EXPECT_EQ(mine.total, 2);
}

TEST_F(PostServiceTest, EditingAPublishedPostHoldsARevisionUntilApproved) {
  model::Post post = Published("旧标题");
  ASSERT_TRUE(
      service_.Update(post.id, {.title = "新标题", .body = "# 新正文", .visibility = "public"}));
  model::Post stored = Load(post.id);
  EXPECT_EQ(stored.title, "旧标题");
  EXPECT_EQ(stored.pending_title, "新标题");
  EXPECT_EQ(stored.status, "approved");
  // A revised post comes first in the back office.
  Published("更新的帖子");
  EXPECT_EQ(service_.ListAdmin("", "", 1, 20).value().posts.front().id, post.id);
  EXPECT_EQ(service_.ListPendingRevisions("", 1, 20).value().total, 1);

  ASSERT_TRUE(service_.Approve(post.id));
  stored = Load(post.id);
  EXPECT_EQ(stored.title, "新标题");
  EXPECT_EQ(stored.body, "# 新正文");
  EXPECT_EQ(stored.excerpt, "新正文");
  EXPECT_TRUE(stored.pending_body.empty());
}

TEST_F(PostServiceTest, RejectingARevisionKeepsThePublishedText) {
  model::Post post = Published("标题");
  ASSERT_TRUE(service_.Update(post.id, {.title = "改", .body = "改过", .visibility = "public"}));
  ASSERT_TRUE(service_.Reject(post.id, "不合适"));
  model::Post stored = Load(post.id);
  EXPECT_EQ(stored.status, "approved");
  EXPECT_EQ(stored.title, "标题");
  EXPECT_TRUE(stored.pending_body.empty());
  EXPECT_EQ(stored.reject_reason, "不合适");
  EXPECT_EQ(PublicTitles(), std::vector<std::string>{"标题"});

  // Without a revision the post itself is sent back and leaves the site.
  ASSERT_TRUE(service_.Reject(post.id, "违规"));
  EXPECT_EQ(Load(post.id).status, "rejected");
  EXPECT_TRUE(PublicTitles().empty());
  // Editing a rejected post makes it a draft again; submitting it waits for review.
  ASSERT_TRUE(service_.Update(post.id, {.title = "再改", .body = "b"}));
  stored = Load(post.id);
  EXPECT_EQ(stored.status, "draft");
  EXPECT_EQ(stored.reject_reason, "");
  EXPECT_EQ(stored.visibility, "");  // stored as sent
  ASSERT_TRUE(service_.SubmitForAudit(post.id));
  EXPECT_EQ(Load(post.id).status, "pending");
  ASSERT_TRUE(service_.Approve(post.id));
  EXPECT_EQ(Load(post.id).status, "approved");
  // An empty visibility keeps it out of the public list.
  EXPECT_TRUE(PublicTitles().empty());
}

TEST_F(PostServiceTest, Refusals) {
  SetReview(true);
  model::Post draft = NewPost("草稿");
  model::Post pending = NewPost("待审");
  ASSERT_TRUE(service_.SubmitForAudit(pending.id));
  model::Post locked = Published("锁定");
  ASSERT_TRUE(service_.Lock(locked.id, "争议"));

  struct Case {
    const char* what;
    Result<void> outcome;
    const Error& want;
  } cases[] = {
      {"approve draft", Outcome(service_.Approve(draft.id)), ErrPostCannotApprove},
      {"lock pending", service_.Lock(pending.id, "r"), ErrPostCannotLock},
      {"unlock unlocked", service_.Unlock(draft.id), ErrPostCannotUnlock},
      {"edit pending", service_.Update(pending.id, {.title = "t", .body = "b"}), ErrPostCannotEdit},
      {"edit locked", service_.Update(locked.id, {.title = "t", .body = "b"}), ErrPostCannotEdit},
      {"submit locked", service_.SubmitForAudit(locked.id), ErrPostCannotEdit},
      {"submit pending", service_.SubmitForAudit(pending.id), ErrPostCannotSubmit},
      {"reject draft", service_.Reject(draft.id, "r"), ErrPostCannotReject},
      {"restore unknown", service_.Restore(999999), ErrPostNotFound},
      {"approve unknown", Outcome(service_.Approve(999999)), ErrPostNotFound},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.what;
    EXPECT_TRUE(c.outcome.error().Is(c.want)) << c.what << ": " << c.outcome.error().message();
  }
  // A locked post may still be deleted, and comes back with its status.
  ASSERT_TRUE(service_.Delete(locked.id, locked.user_id));
  EXPECT_TRUE(service_.GetByID(locked.id).error().Is(ErrPostNotFound));
  ASSERT_TRUE(service_.Restore(locked.id));
  EXPECT_EQ(Load(locked.id).status, "approved");
  ASSERT_TRUE(service_.Unlock(locked.id));
  EXPECT_FALSE(Load(locked.id).is_locked);
}

TEST_F(PostServiceTest, ApprovingKeepsAFutureScheduleAndClearsAPastOne) {
  SetReview(true);
  auto future = service_.Create(
      author_, {.title = "将来", .body = "b", .scheduled_at = RFC3339(clock_.Now() + minutes(40))});
  auto past = service_.Create(
      author_, {.title = "过去", .body = "b", .scheduled_at = RFC3339(clock_.Now() + minutes(40))});
  ASSERT_TRUE(future && past);
  ASSERT_TRUE(service_.SubmitForAudit(future->id) && service_.SubmitForAudit(past->id));
  // The review took long: past's publish time has gone by.
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET scheduled_at = NOW() - interval '1 minute' "
                      "WHERE id = $1",
                      db::Args(past->id)));
  ASSERT_TRUE(service_.Approve(future->id) && service_.Approve(past->id));
  EXPECT_TRUE(Load(future->id).scheduled_at.has_value());
  EXPECT_FALSE(Load(past->id).scheduled_at.has_value());
  EXPECT_EQ(PublicTitles(), std::vector<std::string>{"过去"});
}

TEST_F(PostServiceTest, PublicOrderPutsGlobalPinsFirstThenPinsByTimeThenNewest) {
  model::Post a = Published("a");
  model::Post b = Published("b");
  model::Post c = Published("c");
  Published("d");
  ASSERT_TRUE(service_.Pin(a.id, "category"));
  clock_.Advance(std::chrono::seconds(5));
  ASSERT_TRUE(service_.Pin(b.id, "category"));
  ASSERT_TRUE(service_.Pin(c.id, "global"));
  EXPECT_EQ(PublicTitles(), (std::vector<std::string>{"c", "b", "a", "d"}));
  ASSERT_TRUE(service_.Unpin(c.id));
  EXPECT_EQ(PublicTitles(), (std::vector<std::string>{"b", "a", "d", "c"}));
  // Paging: a size out of range is 20; offsets follow the page number.
  EXPECT_EQ(service_.List("", 2, 3).value().posts.size(), 1u);
  EXPECT_EQ(service_.List("", 0, 0).value().posts.size(), 4u);
  EXPECT_EQ(service_.List("b", 1, 20).value().total, 1);
}

TEST_F(PostServiceTest, ReadsCountOncePerReaderWithATwoSecondThrottle) {
  model::Post first = Published("一");
  model::Post second = Published("二");
  std::int64_t reader = AddUser("reader", 0);
  service_.RecordRead(reader, first.id);
  service_.RecordRead(reader, first.id);
  service_.RecordRead(reader, second.id);  // within two seconds of the first read
  EXPECT_EQ(Load(first.id).views_count, 1);
  EXPECT_EQ(Load(second.id).views_count, 0);
  service_.RecordGuestRead("v1", first.id);
  service_.RecordGuestRead(std::string(65, 'x'), first.id);  // too long to store: not counted
  EXPECT_EQ(Load(first.id).views_count, 2);
  clock_.Advance(std::chrono::milliseconds(2100));
  service_.RecordRead(reader, second.id);
  service_.RecordRead(reader, first.id);
  EXPECT_EQ(Load(second.id).views_count, 1);
  EXPECT_EQ(Load(first.id).views_count, 2);
}

TEST_F(PostServiceTest, OverviewAccessAndExperience) {
  SetReview(true);
  NewPost("草稿");
  ASSERT_TRUE(service_.SubmitForAudit(NewPost("待审").id));
  auto overview = service_.GetOverview(author_).value();
  EXPECT_EQ(overview.total_posts, 2);
  EXPECT_EQ(overview.draft_count, 1);
  EXPECT_EQ(overview.pending_count, 1);

  EXPECT_TRUE(service_.IsPostAccessible(5, "user", 5));
  EXPECT_FALSE(service_.IsPostAccessible(5, "user", 6));
  EXPECT_TRUE(service_.IsPostAccessible(5, "moderator", 6));
  EXPECT_FALSE(service_.IsPostAccessible(0, "", 6));
  EXPECT_TRUE(service_.CanCreatePost(author_));
  EXPECT_FALSE(service_.CanCreatePost(AddUser("newbie", 0)));
  EXPECT_FALSE(service_.CanCreatePost(123456));
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// A save of a post read earlier never undoes increments made since: the
// counters are not among the columns a save writes.
TEST_F(PostServiceTest, SavingAStaleRecordKeepsCountersRaisedMeanwhile) {
  model::Post post = Published("计数");
  model::Post stale = repo_.FindByID(post.id).value();
  ASSERT_TRUE(repo_.IncrementViewsCount(post.id));
  ASSERT_TRUE(db_.pool().Exec("UPDATE posts SET likes_count = likes_count + 2 WHERE id = $1",
                              db::Args(post.id)));
  stale.title = "改名";
  ASSERT_TRUE(repo_.Save(stale, PostFields::kText));
  model::Post stored = Load(post.id);
  EXPECT_EQ(stored.title, "改名");
  EXPECT_EQ(stored.views_count, 1);
  EXPECT_EQ(stored.likes_count, 2);
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// With the listing cache, pages without a keyword are read by id from the
// cached order; changes made through the rules show at once.
TEST_F(PostServiceTest, ListingCacheServesPagesAndFollowsChanges) {
  cache::IdListCache listing(std::chrono::seconds(30), clock_);
  std::vector<model::Post> posts;
  for (const char* t : {"a", "b", "c", "d", "e"}) posts.push_back(Published(t));
  auto direct = [&](std::int64_t page, std::int64_t size) {
    return service_.List("", page, size).value();
  };
  auto expected = direct(1, 100);
  service_.WithListingCache(&listing);
  for (auto [page, size] : {std::pair{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 0}}) {
    auto got = direct(page, size);
    EXPECT_EQ(got.total, 5);
    std::vector<std::int64_t> want_ids, got_ids;
    std::int64_t offset = common::PageOffset(page, size);
    for (std::int64_t i = offset;
         i < std::min<std::int64_t>(5, offset + common::EffectivePageSize(size)); ++i) {
      want_ids.push_back(expected.posts[i].id);
    }
    for (const auto& p : got.posts) got_ids.push_back(p.id);
    EXPECT_EQ(got_ids, want_ids) << page << "/" << size;
    for (const auto& p : got.posts) EXPECT_EQ(p.author_name, "author");
  }
  ASSERT_TRUE(service_.Pin(posts[0].id, "global"));
  EXPECT_EQ(PublicTitles().front(), "a");
  ASSERT_TRUE(service_.Reject(posts[1].id, "违规"));
  EXPECT_EQ(PublicTitles(), (std::vector<std::string>{"a", "e", "d", "c"}));
  // A change behind the rules' back (another process) leaves the total
  // until the list expires, but the post itself is no longer shown.
  ASSERT_TRUE(
      db_.pool().Exec("UPDATE posts SET status = 'rejected' WHERE id = $1", db::Args(posts[4].id)));
  auto page = direct(1, 20);
  EXPECT_EQ(page.total, 4);
  EXPECT_EQ(page.posts.size(), 3u);
  clock_.Advance(std::chrono::seconds(31));
  EXPECT_EQ(direct(1, 20).total, 3);
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// An author's edit that read the post before a moderator acted on it is
// refused instead of writing the old state back, whichever action it was.
TEST_F(PostServiceTest, AStaleEditNeverUndoesModeration) {
  struct Case {
    const char* action;
    bool pending;  // waiting for review, else published
    std::function<Result<void>(std::int64_t id)> moderate;
    std::function<void(const model::Post& stored)> check;
  };
  const std::vector<Case> cases = {
      {"lock", false, [this](std::int64_t id) { return service_.Lock(id, "违规"); },
       [](const model::Post& p) {
         EXPECT_TRUE(p.is_locked);
         EXPECT_EQ(p.lock_reason, "违规");
       }},
      {"reject", true, [this](std::int64_t id) { return service_.Reject(id, "不通过"); },
       [](const model::Post& p) {
         EXPECT_EQ(p.status, "rejected");
         EXPECT_EQ(p.reject_reason, "不通过");
       }},
      {"approve", true, [this](std::int64_t id) { return Outcome(service_.Approve(id)); },
       [](const model::Post& p) { EXPECT_EQ(p.status, "approved"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    SetReview(c.pending);
    model::Post post = NewPost(std::string("审核") + c.action);
    if (c.pending) {
      ASSERT_TRUE(service_.SubmitForAudit(post.id));
    }
    // The author's request reads the row on its connection...
    model::Post authors_copy = repo_.FindByID(post.id).value();
    // ...a moderator acts on another connection...
    ASSERT_TRUE(c.moderate(post.id));
    // ...and the author's write of what it read arrives last.
    authors_copy.title = "作者改稿";
    authors_copy.status = "draft";
    auto saved = repo_.Save(authors_copy, PostFields::kText | PostFields::kReview);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().Is(ErrPostChanged));
    model::Post stored = Load(post.id);
    EXPECT_NE(stored.title, "作者改稿");
    c.check(stored);
  }
}

// Edits and locks of one post from two threads at once: every lock that
// succeeded is still there at the end, and every edit that succeeded kept
// its revision.
TEST_F(PostServiceTest, ConcurrentEditsAndLocksKeepBothOutcomes) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    model::Post post = Published("并发" + std::to_string(round));
    Result<void> edited, locked;
    std::thread author(
        [&] { edited = service_.Update(post.id, {.title = "修订", .body = "修订正文"}); });
    std::thread moderator([&] { locked = service_.Lock(post.id, "锁定"); });
    author.join();
    moderator.join();
    model::Post stored = Load(post.id);
    if (locked) {
      EXPECT_TRUE(stored.is_locked);
    } else {
      EXPECT_TRUE(locked.error().Is(ErrPostChanged)) << locked.error().message();
    }
    if (edited) {
      EXPECT_EQ(stored.pending_title, "修订");
    } else {
      EXPECT_TRUE(edited.error().Is(ErrPostChanged) || edited.error().Is(ErrPostCannotEdit))
          << edited.error().message();
    }
  }
}

}  // namespace
}  // namespace lv::posts

namespace lv::posts {
namespace {

// A keyword is text to find: % _ and \ match themselves, and a keyword
// longer than any title finds nothing without a scan.
TEST_F(PostServiceTest, KeywordsAreTextNotPatterns) {
  for (const char* title : {"涨了100%", "snake_case", "C:\\path", "普通标题"}) Published(title);
  struct Case {
    std::string keyword;
    std::int64_t found;
  };
  const Case cases[] = {{"%", 1},
                        {"_", 1},
                        {"\\", 1},
                        {"100%", 1},
                        {"标题", 1},
                        {"%%", 0},
                        {std::string(201, 'x'), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword.substr(0, 10));
    EXPECT_EQ(service_.List(c.keyword, 1, 20).value().total, c.found);
    EXPECT_EQ(service_.ListAdmin(c.keyword, "", 1, 20).value().total, c.found);
  }
}

}  // namespace
}  // namespace lv::posts
