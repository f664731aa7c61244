// Post records: posts, read logs, categories and tags.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "model/base_model.h"

namespace lv::model {

// posts.status, posts.visibility, posts.post_type, posts.pin_type
inline constexpr char kPostDraft[] = "draft";
inline constexpr char kPostPending[] = "pending";
inline constexpr char kPostApproved[] = "approved";
inline constexpr char kPostRejected[] = "rejected";
inline constexpr char kVisibilityPublic[] = "public";
inline constexpr char kPostTypeOriginal[] = "original";
inline constexpr char kPinGlobal[] = "global";
inline constexpr char kPinCategory[] = "category";

// posts.declaration
inline constexpr char kDeclareAIGenerated[] = "ai_generated";
inline constexpr char kDeclareFictional[] = "fictional";
inline constexpr char kDeclareSpeculative[] = "speculative";
inline constexpr char kDeclareDisturbing[] = "disturbing";
inline constexpr char kDeclareSpoiler[] = "spoiler";
inline constexpr char kDeclareControversial[] = "controversial";
inline constexpr char kDeclareOpinion[] = "opinion";

// A row of `posts`. author_name is joined from users, never written.
struct Post : BaseModel {
  std::string title;
  std::string body;  // Markdown source
  std::string excerpt;
  int64_t user_id = 0;  // author
  std::string status = kPostDraft;
  bool is_locked = false;
  std::string lock_reason;
  std::string pending_title;  // revision awaiting review
  std::string pending_body;
  std::string reject_reason;
  std::optional<int64_t> category_id;
  std::string visibility = kVisibilityPublic;
  std::string post_type = kPostTypeOriginal;
  std::string reprint_source;
  std::string declaration;
  bool reprint_prohibited = false;
  std::string pin_type;  // global, category or empty
  std::optional<TimePoint> pinned_at;
  std::optional<TimePoint> scheduled_at;
  bool allow_comment = true;
  int64_t comments_count = 0;
  int64_t total_energy_received = 0;  // tenths
  int64_t likes_count = 0;
  int64_t dislikes_count = 0;
  int64_t favorites_count = 0;
  int64_t views_count = 0;
  // Raised by every write of the post's own columns (not by counters), so a
  // write based on an older read is refused instead of undoing a newer one.
  int64_t version = 0;
  // With a revision waiting (pending_body set): the category, reprint source,
  // declaration and tags it brings, applied with it when staff approve.
  std::optional<int64_t> pending_category_id;
  std::string pending_reprint_source;
  std::string pending_declaration;
  std::string pending_tags;

  std::string author_name;  // joined
};

// A row of `post_read_logs`: one per member and post read.
struct PostReadLog {
  int64_t id = 0;
  int64_t user_id = 0;
  int64_t post_id = 0;
  TimePoint read_at{};
};

// A row of `post_guest_read_logs`: one per anonymous visitor and post.
struct PostGuestReadLog {
  int64_t id = 0;
  std::string visitor_id;
  int64_t post_id = 0;
  TimePoint read_at{};
};

// A row of `categories`, a node of the category tree. children is not
// stored; it is filled when a tree is built.
struct Category : BaseModel {
  std::string name;
  std::string slug;
  std::string description;
  std::optional<int64_t> parent_id;
  int64_t sort = 0;

  std::vector<Category> children;  // not stored
};

// A row of `tags`.
struct Tag {
  int64_t id = 0;
  std::string name;
  std::string slug;
  TimePoint created_at{};
};

// A row of `post_tags`.
struct PostTag {
  int64_t post_id = 0;
  int64_t tag_id = 0;
};

void to_json(nlohmann::json& j, const Post& v);
void to_json(nlohmann::json& j, const PostReadLog& v);
void to_json(nlohmann::json& j, const PostGuestReadLog& v);
void to_json(nlohmann::json& j, const Category& v);
void to_json(nlohmann::json& j, const Tag& v);
void to_json(nlohmann::json& j, const PostTag& v);

}  // namespace lv::model
