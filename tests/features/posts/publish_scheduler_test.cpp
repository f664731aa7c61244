// The publish scheduler over a real database, and its failure paths with a
// store that fails on purpose.
#include "features/posts/publish_scheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/log.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "features/posts/post_repo.h"
#include "support/log_capture.h"
#include "support/test_db.h"

namespace lv::posts {
namespace {

using ::lv::testing::LogCapture;

// The interval handed to each scheduler here. The first test expects it back in the start line of
// the log, written as 1h0m0s.
constexpr auto kHour = std::chrono::hours(1);

// Runs the scheduler against a real PostRepo. db_ is declared before repo_ because repo_ is built
// from its pool; members are destroyed in reverse, so the pool also outlives the repo.
class PublishSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::Migrate(db_.pool(), db::Tables())); }

  // A post with the given status whose publish time passed a minute ago.
  std::int64_t DuePost(const std::string& title, const std::string& status, bool deleted = false) {
    // The CASE has no ELSE, so deleted = false leaves deleted_at NULL and the post live. The
    // database sets both the publish time and "now", so the post is due whatever the clock of the
    // test process says.
    auto row = db_.pool().ExecOne(
        "INSERT INTO posts (created_at, updated_at, title, body, user_id, status, scheduled_at, "
        "deleted_at) VALUES (NOW(), NOW(), $1, 'b', 1, $2, NOW() - interval '1 minute', "
        "CASE WHEN $3::boolean THEN NOW() END) RETURNING id",
        db::Args(title, status, deleted));
    EXPECT_TRUE(row);
    return (*row)[0].as<std::int64_t>();
  }
  bool Scheduled(std::int64_t id) {
    auto row = db_.pool().ExecOne("SELECT scheduled_at IS NOT NULL FROM posts WHERE id = $1",
                                  db::Args(id));
    return row && (*row)[0].as<bool>();
  }

  ::lv::testing::TestDatabase db_;
  posts::PostRepo repo_{db_.pool()};
};

TEST_F(PublishSchedulerTest, PublishesOnlyLiveApprovedPostsThatAreDue) {
  // The quotes in the title are there for the log check below, which expects them escaped with
  // backslashes.
  std::int64_t due = DuePost("到点了 \"引号\"", "approved");
  std::int64_t draft = DuePost("草稿", "draft");
  std::int64_t pending = DuePost("待审", "pending");
  std::int64_t deleted = DuePost("已删", "approved", true);
  // Approved and live like the due post, so only its publish time, one hour ahead, can keep it out
  // of the pass.
  auto later = db_.pool().ExecOne(
      "INSERT INTO posts (created_at, updated_at, title, user_id, status, scheduled_at) "
      "VALUES (NOW(), NOW(), '以后', 1, 'approved', NOW() + interval '1 hour') RETURNING id");
  ASSERT_TRUE(later);

  // Capturing starts before the scheduler is built, so the start line is caught whether the
  // constructor or the pass writes it.
  LogCapture log;
  PublishScheduler scheduler(repo_, kHour);
  scheduler.RunPass();
  // The due post was approved from the start, so the sign that it was published is its cleared
  // scheduled_at, not a change of status.
  EXPECT_FALSE(Scheduled(due));
  // Each of these posts misses one condition: two have the wrong status, one is deleted and one is
  // not yet due. All must keep their schedule.
  for (std::int64_t id : {draft, pending, deleted, (*later)[0].as<std::int64_t>()}) {
    EXPECT_TRUE(Scheduled(id)) << id;
  }
  EXPECT_TRUE(log.Has("[Scheduler] 定时发布调度器已启动，间隔=1h0m0s"));
  EXPECT_TRUE(log.Has("[Scheduler] 定时发布 postID=" + std::to_string(due) +
                      " title=\"到点了 \\\"引号\\\"\""));
}

// A store whose scan fails, or whose scan finds a post it cannot clear, or
// that throws.
class BrokenStore final : public posts::ScheduledPostStore {
 public:
  enum class Mode { kScanFails, kClearFails, kThrows } mode;
  explicit BrokenStore(Mode m) : mode(m) {}
  // Leaving both ifs means kClearFails: the scan succeeds with one post, whose id 9 turns up in
  // the expected log line.
  Result<std::vector<model::Post>> FindScheduledDue() override {
    if (mode == Mode::kScanFails) return Fail("connection refused");
    if (mode == Mode::kThrows) throw std::runtime_error("boom");
    model::Post p;
    p.id = 9;
    return std::vector<model::Post>{p};
  }
  // Fails in every mode, but matters only in kClearFails, since the other two modes never hand out
  // a post to clear.
  Result<void> ClearSchedule(std::int64_t) override { return Fail("deadlock"); }
};

TEST(PublishSchedulerFailures, AreLoggedAndThePassEnds) {
  struct Case {
    BrokenStore::Mode mode;
    std::string line;
  } cases[] = {
      {BrokenStore::Mode::kScanFails, "[Scheduler] 扫描失败: connection refused"},
      {BrokenStore::Mode::kClearFails, "[Scheduler] 发布 postID=9 失败: deadlock"},
      {BrokenStore::Mode::kThrows, "[Scheduler] panic recovered: boom"},
  };
  // Store, capture and scheduler are new for each case, so a line logged by one case cannot
  // satisfy the next.
  for (const auto& c : cases) {
    BrokenStore store(c.mode);
    LogCapture log;
    PublishScheduler scheduler(store, kHour);
    scheduler.RunPass();
    scheduler.RunPass();  // the task goes on after a failure
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
}

// Units above the largest non-zero one are left out, while smaller ones stay even at zero: 60
// gives 1m0s, but 30 gives just 30s. 3723 is 3600 + 120 + 3, hence 1h2m3s.
TEST(FormatInterval, AsTheLogShowsIt) {
  EXPECT_EQ(FormatInterval(std::chrono::seconds(60)), "1m0s");
  EXPECT_EQ(FormatInterval(std::chrono::seconds(30)), "30s");
  EXPECT_EQ(FormatInterval(std::chrono::seconds(3723)), "1h2m3s");
}

}  // namespace
}  // namespace lv::posts
