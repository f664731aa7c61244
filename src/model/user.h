// Member records: the account itself, profile-change audits, check-ins and
// one-time tasks.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/clock.h"
#include "model/base_model.h"

namespace lv::model {

// Roles, ordered by the configured role levels (model/roles.h).
inline constexpr char kRoleUser[] = "user";  // default role of a new account
inline constexpr char kRoleModerator[] = "moderator";
inline constexpr char kRoleAdmin[] = "admin";
inline constexpr char kRoleOwner[] = "owner";

// users.status
inline constexpr char kUserActive[] = "active";
inline constexpr char kUserBanned[] = "banned";
inline constexpr char kUserDeleted[] = "deleted";
inline constexpr char kUserLocked[] = "locked";

// users.notify_prefs of a new account.
inline constexpr char kDefaultNotifyPrefs[] =
    R"({"comment":true,"comment_reply":true,"like_aggregated":true,"follow":true})";

// audit_submissions.audit_type (also user_tasks.task_type) and .status
inline constexpr char kAuditUsername[] = "username";
inline constexpr char kAuditAvatar[] = "avatar";
inline constexpr char kAuditBio[] = "bio";
inline constexpr char kAuditPending[] = "pending";
inline constexpr char kAuditApproved[] = "approved";
inline constexpr char kAuditRejected[] = "rejected";

// A row of `users`. password_hash, notify_prefs, reg_ip, last_login_ip and
// delete_reason never leave the server: to_json skips them.
struct User : BaseModel {
  std::string email;
  std::string password_hash;
  std::string username;
  std::string avatar;  // URL path of the avatar image
  std::string bio;
  std::string role = kRoleUser;
  std::string status = kUserActive;
  int64_t exp = 0;
  int64_t energy = 0;  // tenths
  int64_t followers_count = 0;
  int64_t following_count = 0;
  bool follow_list_public = true;
  bool follower_list_public = true;
  std::string notify_prefs = kDefaultNotifyPrefs;  // JSON object of switches
  std::string reg_ip;
  std::string last_login_ip;
  std::optional<TimePoint> last_login_at;
  std::string delete_reason;
  // Sessions created before this never validate: set when the password
  // changes, the member is banned or signed out by staff, or leaves.
  std::optional<TimePoint> credentials_changed_at;
};

// A row of `audit_submissions`: one pending or decided profile change.
struct AuditSubmission : BaseModel {
  int64_t user_id = 0;
  std::string audit_type;  // username, avatar or bio
  std::string new_value;
  std::string status = kAuditPending;
  std::optional<int64_t> reviewed_by;
  std::optional<std::string> reviewer_name;
  std::optional<std::string> reject_reason;
  // Energy (tenths) paid for this change when it was submitted: what a
  // rejection gives back. Unset on submissions older than the record.
  std::optional<int64_t> charged_energy;
};

// A row of `user_check_ins`: one per member and calendar day.
struct UserCheckIn : BaseModel {
  int64_t user_id = 0;
  std::string date;  // the "Asia/Shanghai" calendar day, YYYY-MM-DD
};

// A row of `user_tasks`: one per member and completed one-time task.
struct UserTask : BaseModel {
  int64_t user_id = 0;
  std::string task_type;  // avatar, username or bio
};

void to_json(nlohmann::json& j, const User& v);
void to_json(nlohmann::json& j, const AuditSubmission& v);
void to_json(nlohmann::json& j, const UserCheckIn& v);
void to_json(nlohmann::json& j, const UserTask& v);

}  // namespace lv::model
