/*
 * Joins the account, post and space stores behind one interface for the controller, passing their
 * errors through unchanged.
 */
#include "features/space/space_service.h"

#include "common/paging.h"
#include "features/accounts/user_repo.h"

namespace lv::space {

Result<model::User> SpaceService::GetSpaceUser(std::int64_t uid) { return users_.FindByID(uid); }

Result<posts::PostPage> SpaceService::GetPostsByUser(std::int64_t uid, std::int64_t page,
                                                     std::int64_t page_size) {
  // The store works with an offset, so the page number is converted here.
  return posts_.FindByUserID(uid, common::PageOffset(page, page_size), page_size);
}

Result<std::int64_t> SpaceService::CountUserPosts(std::int64_t uid) {
  return store_.CountUserPosts(uid);
}

Result<SpaceStats> SpaceService::GetUserStats(std::int64_t uid) { return store_.GetUserStats(uid); }

// A field matching neither switch writes nothing and still returns success, so callers must filter
// names beforehand.
Result<void> SpaceService::SetListSwitch(std::int64_t uid, const std::string& field, bool value) {
  if (field == kFieldFollowList) return store_.SetFollowListPublic(uid, value);
  if (field == kFieldFollowerList) return store_.SetFollowerListPublic(uid, value);
  return {};
}

}  // namespace lv::space
