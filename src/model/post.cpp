/*
 * Converts posts, read logs, categories and tags to JSON. Records based on BaseModel start from an
 * empty object and take their shared keys from PutBase, while the others assign a literal object
 * and add their time afterwards. Keys written through the conditional helpers are missing, not
 * null, when there is no value, so a reader of the JSON must test for their presence.
 */
#include "model/post.h"

#include "model/json_put.h"

namespace lv::model {

// The version field is not written, so a client cannot see it or send it back from this output.
void to_json(nlohmann::json& j, const Post& v) {
  // Starting from a fresh object drops old keys and keeps PutBase working, since indexing by key
  // throws on a json value that is neither an object nor null.
  j = nlohmann::json::object();
  PutBase(j, v);
  j["title"] = v.title;
  j["body"] = v.body;
  j["excerpt"] = v.excerpt;
  j["user_id"] = v.user_id;
  j["status"] = v.status;
  j["is_locked"] = v.is_locked;
  PutIfNotEmpty(j, "lock_reason", v.lock_reason);
  PutIfNotEmpty(j, "pending_title", v.pending_title);
  PutIfNotEmpty(j, "pending_body", v.pending_body);
  // Only a null category is omitted here; an id of 0 would still be written.
  PutIfSet(j, "pending_category_id", v.pending_category_id);
  PutIfNotEmpty(j, "pending_reprint_source", v.pending_reprint_source);
  PutIfNotEmpty(j, "pending_declaration", v.pending_declaration);
  PutIfNotEmpty(j, "pending_tags", v.pending_tags);
  PutIfNotEmpty(j, "reject_reason", v.reject_reason);
  PutIfSet(j, "category_id", v.category_id);
  j["visibility"] = v.visibility;
  j["post_type"] = v.post_type;
  PutIfNotEmpty(j, "reprint_source", v.reprint_source);
  PutIfNotEmpty(j, "declaration", v.declaration);
  j["reprint_prohibited"] = v.reprint_prohibited;
  PutIfNotEmpty(j, "pin_type", v.pin_type);
  PutTimeIfSet(j, "pinned_at", v.pinned_at);
  PutTimeIfSet(j, "scheduled_at", v.scheduled_at);
  j["allow_comment"] = v.allow_comment;
  j["comments_count"] = v.comments_count;
  j["total_energy_received"] = v.total_energy_received;
  j["likes_count"] = v.likes_count;
  j["dislikes_count"] = v.dislikes_count;
  j["favorites_count"] = v.favorites_count;
  j["views_count"] = v.views_count;
  PutIfNotEmpty(j, "author_name", v.author_name);
}

void to_json(nlohmann::json& j, const PostReadLog& v) {
  j = {{"id", v.id}, {"user_id", v.user_id}, {"post_id", v.post_id}};
  PutTime(j, "read_at", v.read_at);
}

void to_json(nlohmann::json& j, const PostGuestReadLog& v) {
  j = {{"id", v.id}, {"visitor_id", v.visitor_id}, {"post_id", v.post_id}};
  PutTime(j, "read_at", v.read_at);
}

void to_json(nlohmann::json& j, const Category& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["name"] = v.name;
  j["slug"] = v.slug;
  PutIfNotEmpty(j, "description", v.description);
  PutIfSet(j, "parent_id", v.parent_id);
  j["sort"] = v.sort;
  // Assigning the vector calls this function again for each child, so the whole subtree is nested.
  // A leaf has no children key, which ends the recursion.
  if (!v.children.empty()) j["children"] = v.children;
}

void to_json(nlohmann::json& j, const Tag& v) {
  j = {{"id", v.id}, {"name", v.name}, {"slug", v.slug}};
  PutTime(j, "created_at", v.created_at);
}

void to_json(nlohmann::json& j, const PostTag& v) {
  j = {{"post_id", v.post_id}, {"tag_id", v.tag_id}};
}

}  // namespace lv::model
