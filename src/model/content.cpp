/*
 * Turns site settings, announcements, folders and folder items into JSON, starting from the common
 * columns for all but settings and leaving out optional values that are not set.
 */
#include "model/content.h"

#include "model/json_put.h"

namespace lv::model {

void to_json(nlohmann::json& j, const SiteSetting& v) { j = {{"key", v.key}, {"value", v.value}}; }

void to_json(nlohmann::json& j, const Announcement& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["title"] = v.title;
  j["content"] = v.content;
  j["type"] = v.type;
  j["is_active"] = v.is_active;
  // An announcement without a start or end has no such key, rather than a null.
  PutTimeIfSet(j, "start_at", v.start_at);
  PutTimeIfSet(j, "end_at", v.end_at);
  j["sort"] = v.sort;
}

void to_json(nlohmann::json& j, const Folder& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["user_id"] = v.user_id;
  j["name"] = v.name;
  j["description"] = v.description;
  j["is_public"] = v.is_public;
  j["is_default"] = v.is_default;
  // An empty folder has no item_count key, the same as one loaded without a count.
  PutIfNonZero(j, "item_count", v.item_count);
}

void to_json(nlohmann::json& j, const FolderItem& v) {
  j = nlohmann::json::object();
  PutBase(j, v);
  j["folder_id"] = v.folder_id;
  j["post_id"] = v.post_id;
  j["user_id"] = v.user_id;
  PutIfNotEmpty(j, "post_title", v.post_title);
}

}  // namespace lv::model
