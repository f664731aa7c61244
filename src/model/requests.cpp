/*
 * Converts result records to JSON, with every key present even when its value is empty or 0. The
 * page records convert their items through the to_json of Post and Notification, so a change there
 * also changes these lists.
 */
#include "model/requests.h"

#include "model/json_put.h"

namespace lv::model {

void to_json(nlohmann::json& j, const PostListResult& v) {
  j = {{"items", v.items}, {"total", v.total}, {"page", v.page}, {"total_pages", v.total_pages}};
}

// The unread count is copied as given, not counted from items, which hold just one page.
void to_json(nlohmann::json& j, const NotificationListResult& v) {
  j = {{"items", v.items},
       {"total", v.total},
       {"page", v.page},
       {"total_pages", v.total_pages},
       {"unread", v.unread}};
}

void to_json(nlohmann::json& j, const UserSearchResult& v) {
  j = {{"uid", v.uid}, {"username", v.username}, {"level", v.level}, {"avatar", v.avatar}};
}

void to_json(nlohmann::json& j, const AdminCommentRow& v) {
  j = {{"id", v.id},     {"post_id", v.post_id},         {"post_title", v.post_title},
       {"body", v.body}, {"author_name", v.author_name}, {"is_deleted", v.is_deleted}};
  PutTime(j, "created_at", v.created_at);
  PutTime(j, "updated_at", v.updated_at);
}

}  // namespace lv::model
