// Social records: reactions, follows, the daily like summary and
// notifications.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/clock.h"
#include "model/base_model.h"

namespace lv::model {

// notifications.notify_type
inline constexpr char kNotifyAuditApproved[] = "audit_approved";
inline constexpr char kNotifyAuditRejected[] = "audit_rejected";
inline constexpr char kNotifyPostApproved[] = "post_approved";
inline constexpr char kNotifyPostRejected[] = "post_rejected";
inline constexpr char kNotifyPostLocked[] = "post_locked";
inline constexpr char kNotifyPostUnlocked[] = "post_unlocked";
inline constexpr char kNotifyLevelUp[] = "level_up";
inline constexpr char kNotifyComment[] = "comment";
inline constexpr char kNotifyCommentReply[] = "comment_reply";
inline constexpr char kNotifyCommentMention[] = "comment_mention";
inline constexpr char kNotifyLikeAggregated[] = "like_aggregated";
inline constexpr char kNotifyFollow[] = "follow";

// A row of `post_likes`; key (user_id, post_id).
struct PostLike {
  int64_t user_id = 0;
  int64_t post_id = 0;
  TimePoint created_at{};
};

// A row of `post_dislikes`; same layout as PostLike.
struct PostDislike {
  int64_t user_id = 0;
  int64_t post_id = 0;
  TimePoint created_at{};
};

// A row of `user_follows`; key (follower_id, followee_id). The name, avatar
// and bio values of both sides are joined, never written.
struct UserFollow {
  int64_t follower_id = 0;
  int64_t followee_id = 0;
  TimePoint created_at{};

  std::string follower_username;  // joined
  std::string followee_username;  // joined
  std::string follower_avatar;    // joined
  std::string followee_avatar;    // joined
  std::string follower_bio;       // joined
  std::string followee_bio;       // joined
};

// A row of `daily_like_summaries`: likes received per author and day.
struct DailyLikeSummary {
  int64_t id = 0;
  int64_t author_uid = 0;
  std::string date;        // server-local calendar day, YYYY-MM-DD
  std::string liker_uids;  // comma-separated decimal user ids
  bool notified = false;
  TimePoint created_at{};
  TimePoint updated_at{};
};

// A row of `notifications`.
struct Notification : BaseModel {
  int64_t user_id = 0;
  std::string notify_type;  // a notification type (above)
  std::string title;
  std::string content;
  bool is_read = false;
  std::optional<int64_t> related_id;
  std::optional<int64_t> comment_id;
};

void to_json(nlohmann::json& j, const PostLike& v);
void to_json(nlohmann::json& j, const PostDislike& v);
void to_json(nlohmann::json& j, const UserFollow& v);
void to_json(nlohmann::json& j, const DailyLikeSummary& v);
void to_json(nlohmann::json& j, const Notification& v);

}  // namespace lv::model
