/*
 * Converts reactions, follows, like summaries and notifications to JSON. Each function sets up the
 * object first and adds times and optional keys after it, because the first assignment discards
 * anything already in j.
 */
#include "model/social.h"

#include "model/json_put.h"

namespace lv::model {

void to_json(nlohmann::json& j, const PostLike& v) {
  j = {{"user_id", v.user_id}, {"post_id", v.post_id}};
  PutTime(j, "created_at", v.created_at);
}

void to_json(nlohmann::json& j, const PostDislike& v) {
  j = {{"user_id", v.user_id}, {"post_id", v.post_id}};
  PutTime(j, "created_at", v.created_at);
}

void to_json(nlohmann::json& j, const UserFollow& v) {
  j = {{"follower_id", v.follower_id}, {"followee_id", v.followee_id}};
  PutTime(j, "created_at", v.created_at);
  // The joined values appear only when filled, so a row read without the join yields just the two
  // ids and the time.
  PutIfNotEmpty(j, "follower_username", v.follower_username);
  PutIfNotEmpty(j, "followee_username", v.followee_username);
  PutIfNotEmpty(j, "follower_avatar", v.follower_avatar);
  PutIfNotEmpty(j, "followee_avatar", v.followee_avatar);
  PutIfNotEmpty(j, "follower_bio", v.follower_bio);
  PutIfNotEmpty(j, "followee_bio", v.followee_bio);
}

void to_json(nlohmann::json& j, const DailyLikeSummary& v) {
  // liker_uids goes out as the stored comma-separated string, not as a JSON array, so the reader
  // has to split it.
  j = {{"id", v.id},
       {"author_uid", v.author_uid},
       {"date", v.date},
       {"liker_uids", v.liker_uids},
       {"notified", v.notified}};
  PutTime(j, "created_at", v.created_at);
  PutTime(j, "updated_at", v.updated_at);
}

void to_json(nlohmann::json& j, const Notification& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["user_id"] = v.user_id;
  j["notify_type"] = v.notify_type;
  j["title"] = v.title;
  j["content"] = v.content;
  j["is_read"] = v.is_read;
  // Both ids are omitted when null, but a stored 0 is written.
  PutIfSet(j, "related_id", v.related_id);
  PutIfSet(j, "comment_id", v.comment_id);
}

}  // namespace lv::model
