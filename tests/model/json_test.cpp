// JSON forms of the records: hidden fields, omitted-when-empty fields, times.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/local_time.h"
#include "model/comment.h"
#include "model/post.h"
#include "model/user.h"

namespace lv::model {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2025-01-01T02:00:00Z, which is 10:00 in Asia/Shanghai.
const TimePoint kTenOClock{seconds(1735696800)};

// Sets the local zone before each test, because the expected times carry its +08:00 offset. If the
// zone cannot be set, the test stops there instead of comparing times in some other zone.
class ModelJsonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetLocalZone("Asia/Shanghai").has_value()); }
};

TEST_F(ModelJsonTest, UserNeverShowsPrivateFields) {
  User u;
  u.id = 7;
  u.email = "a@example.com";
  u.username = "alice";
  u.password_hash = "$2b$10$secret";
  u.reg_ip = "10.0.0.1";
  u.last_login_ip = "10.0.0.2";
  u.delete_reason = "bye";
  u.deleted_at = kTenOClock;

  // last_login_at is still unset here, so it must be absent along with the hidden fields; it is
  // set further down and must then appear.
  json j = u;
  for (const char* key : {"password_hash", "notify_prefs", "reg_ip", "last_login_ip",
                          "delete_reason", "deleted_at", "last_login_at"}) {
    EXPECT_FALSE(j.contains(key)) << key;
  }
  // Searches the whole text, so the hash would also be caught under a key the list above does not
  // name.
  EXPECT_EQ(j.dump().find("secret"), std::string::npos);
  EXPECT_EQ(j["username"], "alice");
  EXPECT_EQ(j["role"], "user");
  EXPECT_EQ(j["follow_list_public"], true);

  u.last_login_at = kTenOClock;
  // Parentheses, not braces: json{u} could build a one-element array around the object.
  EXPECT_EQ(json(u)["last_login_at"], "2025-01-01T10:00:00+08:00");
}

TEST_F(ModelJsonTest, PostOmitsEmptyOptionalFields) {
  const char* optional_keys[] = {"lock_reason", "pending_title",  "pending_body", "reject_reason",
                                 "category_id", "reprint_source", "declaration",  "pin_type",
                                 "pinned_at",   "scheduled_at",   "author_name"};
  Post p;
  json empty = p;
  for (const char* key : optional_keys) EXPECT_FALSE(empty.contains(key)) << key;
  EXPECT_EQ(empty["body"], "");  // always present
  EXPECT_EQ(empty["is_locked"], false);

  p.lock_reason = p.pending_title = p.pending_body = p.reject_reason = "x";
  p.reprint_source = p.declaration = p.pin_type = p.author_name = "x";
  p.category_id = 0;  // a set id shows even when 0
  p.pinned_at = p.scheduled_at = kTenOClock;
  json full = p;
  for (const char* key : optional_keys) EXPECT_TRUE(full.contains(key)) << key;
  EXPECT_FALSE(full.contains("deleted_at"));
}

TEST_F(ModelJsonTest, CommentParentIsNullAtTopLevel) {
  Comment c;
  c.mentions["bob"] = MentionInfo{5, "bob"};
  json j = c;
  ASSERT_TRUE(j.contains("parent_id"));
  EXPECT_TRUE(j["parent_id"].is_null());
  EXPECT_FALSE(j.contains("author_level"));
  // Compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(j["mentions"], json::parse(R"({"bob":{"uid":5,"name":"bob"}})"));

  c.parent_id = 3;
  EXPECT_EQ(json(c)["parent_id"], 3);
}

TEST_F(ModelJsonTest, TimesTrimTrailingZeros) {
  // The fraction has only as many digits as it needs: 123 ms gives .123, 1 ns gives all nine
  // digits, and a whole second gives neither digits nor a dot.
  const struct {
    TimePoint t;
    const char* want;
  } cases[] = {
      {kTenOClock, "2025-01-01T10:00:00+08:00"},
      {kTenOClock + milliseconds(123), "2025-01-01T10:00:00.123+08:00"},
      {kTenOClock + nanoseconds(1), "2025-01-01T10:00:00.000000001+08:00"},
  };
  for (const auto& c : cases) {
    // Tag serves only as a record with a created_at to serialize.
    Tag t;
    t.created_at = c.t;
    EXPECT_EQ(json(t)["created_at"], c.want);
  }
}

}  // namespace
}  // namespace lv::model
