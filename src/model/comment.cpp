/*
 * Turns comment records into JSON: stored columns are written even when zero or empty, while
 * joined values and mentions are left out when they hold nothing.
 */
#include "model/comment.h"

#include "model/json_put.h"

namespace lv::model {

void to_json(nlohmann::json& j, const MentionInfo& v) { j = {{"uid", v.uid}, {"name", v.name}}; }

void to_json(nlohmann::json& j, const Comment& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["post_id"] = v.post_id;
  j["root_id"] = v.root_id;
  // A top-level comment shows parent_id as null rather than leaving it out.
  j["parent_id"] = v.parent_id ? nlohmann::json(*v.parent_id) : nlohmann::json(nullptr);
  j["reply_to_uid"] = v.reply_to_uid;
  j["body"] = v.body;
  j["is_deleted"] = v.is_deleted;
  j["likes_count"] = v.likes_count;
  j["dislikes_count"] = v.dislikes_count;
  j["user_id"] = v.user_id;
  // A reader must take a missing key as empty or zero: a comment without replies has no
  // replies_count but still shows likes_count 0.
  PutIfNotEmpty(j, "author_name", v.author_name);
  PutIfNotEmpty(j, "author_avatar", v.author_avatar);
  PutIfNonZero(j, "author_level", v.author_level);
  PutIfNotEmpty(j, "reply_to_name", v.reply_to_name);
  PutIfNonZero(j, "replies_count", v.replies_count);
  // The map becomes an object keyed by mentioned name, each value written through the MentionInfo
  // overload above.
  if (!v.mentions.empty()) j["mentions"] = v.mentions;
}

void to_json(nlohmann::json& j, const CommentMention& v) {
  j = {{"id", v.id},
       {"comment_id", v.comment_id},
       {"uid", v.uid},
       {"original_username", v.original_username}};
}

}  // namespace lv::model
