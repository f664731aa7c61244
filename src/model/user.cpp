/*
 * Turns member records into JSON. Each overload first resets j to an empty object, since keyed
 * writes would throw on a j holding an array or a string, then adds the base part through PutBase
 * and its own keys.
 */
#include "model/user.h"

#include "model/json_put.h"

namespace lv::model {

// Keys are listed by hand, so a field added to User stays out of the output until it is named
// here.
void to_json(nlohmann::json& j, const User& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["email"] = v.email;
  j["username"] = v.username;
  j["avatar"] = v.avatar;
  j["bio"] = v.bio;
  j["role"] = v.role;
  j["status"] = v.status;
  j["exp"] = v.exp;
  j["energy"] = v.energy;
  j["followers_count"] = v.followers_count;
  j["following_count"] = v.following_count;
  j["follow_list_public"] = v.follow_list_public;
  j["follower_list_public"] = v.follower_list_public;
  PutTimeIfSet(j, "last_login_at", v.last_login_at);
}

void to_json(nlohmann::json& j, const AuditSubmission& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["user_id"] = v.user_id;
  j["audit_type"] = v.audit_type;
  j["new_value"] = v.new_value;
  j["status"] = v.status;
  PutIfSet(j, "reviewed_by", v.reviewed_by);
  PutIfSet(j, "reviewer_name", v.reviewer_name);
  PutIfSet(j, "reject_reason", v.reject_reason);
}

void to_json(nlohmann::json& j, const UserCheckIn& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["user_id"] = v.user_id;
  j["date"] = v.date;
}

void to_json(nlohmann::json& j, const UserTask& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["user_id"] = v.user_id;
  j["task_type"] = v.task_type;
}

}  // namespace lv::model
