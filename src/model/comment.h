// Comment records: comments, their stored mentions and the mention details
// attached when comments are shown.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "model/base_model.h"

namespace lv::model {

// A mentioned member as shown with a comment.
struct MentionInfo {
  int64_t uid = 0;
  std::string name;
};

// A row of `comments`. The author_* values, reply_to_name and replies_count
// are joined by queries; mentions is filled by the comment service. None of
// them is written.
struct Comment : BaseModel {
  int64_t post_id = 0;
  int64_t root_id = 0;               // top-level comment of the thread
  std::optional<int64_t> parent_id;  // comment replied to; null at top level
  int64_t reply_to_uid = 0;          // user replied to
  std::string body;
  bool is_deleted = false;
  int64_t likes_count = 0;
  int64_t dislikes_count = 0;
  int64_t user_id = 0;  // author

  std::string author_name;                      // joined
  std::string author_avatar;                    // joined
  int author_level = 0;                         // joined
  std::string reply_to_name;                    // joined
  int64_t replies_count = 0;                    // joined
  std::map<std::string, MentionInfo> mentions;  // not stored; by mentioned name
};

// A row of `comment_mentions`: one member mentioned in one comment.
struct CommentMention {
  int64_t id = 0;
  int64_t comment_id = 0;
  int64_t uid = 0;
  std::string original_username;  // the name as written at mention time
};

void to_json(nlohmann::json& j, const MentionInfo& v);
void to_json(nlohmann::json& j, const Comment& v);
void to_json(nlohmann::json& j, const CommentMention& v);

}  // namespace lv::model
