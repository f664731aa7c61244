// The small request and result records that travel between handlers and
// services. Request bodies are bound and validated by the HTTP layer's
// binder (the rules are noted per field); result records serialise with
// to_json.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "model/comment.h"  // MentionInfo
#include "model/post.h"
#include "model/social.h"

namespace lv::model {

struct RegisterRequest {
  std::string email;             // required, e-mail form
  std::string password;          // required, at least 8 characters
  std::string confirm_password;  // required, equal to password
  bool remember_me = false;
};

struct LoginRequest {
  std::string email;     // required, e-mail form
  std::string password;  // required
  bool remember_me = false;
};

struct CheckEmailRequest {
  std::string email;  // required, e-mail form
};

// The body of creating or editing a post (both take the same fields).
struct PostCreateRequest {
  std::string title;  // required, 1 to 200 characters
  std::string body;   // required, at least 1 character
  std::string visibility;
  std::string post_type;
  std::string reprint_source;
  std::string declaration;
  bool reprint_prohibited = false;
  std::string category_id;   // a decimal id or empty
  std::string tags;          // comma-separated names
  std::string scheduled_at;  // publish time as text, or empty
};
using PostUpdateRequest = PostCreateRequest;

// The body of rejecting or locking a post.
struct PostRejectRequest {
  std::string reason;  // required, 1 to 500 characters
};
using PostLockRequest = PostRejectRequest;

// One page of posts.
struct PostListResult {
  std::vector<Post> items;
  int64_t total = 0;
  int page = 0;
  int64_t total_pages = 0;
};

// One page of a member's notifications, with the member's unread count.
struct NotificationListResult {
  std::vector<Notification> items;
  int64_t total = 0;
  int page = 0;
  int64_t total_pages = 0;
  int64_t unread = 0;
};

// One member found by the mention search.
struct UserSearchResult {
  int64_t uid = 0;
  std::string username;
  int level = 0;
  std::string avatar;
};

// One row of the back-office comment list.
struct AdminCommentRow {
  int64_t id = 0;
  int64_t post_id = 0;
  std::string post_title;
  std::string body;
  std::string author_name;
  bool is_deleted = false;
  TimePoint created_at{};
  TimePoint updated_at{};
};

void to_json(nlohmann::json& j, const PostListResult& v);
void to_json(nlohmann::json& j, const NotificationListResult& v);
void to_json(nlohmann::json& j, const UserSearchResult& v);
void to_json(nlohmann::json& j, const AdminCommentRow& v);

}  // namespace lv::model
