// User administration by staff: the user search, status changes (ban,
// unban, lock, unlock), signing a user out everywhere, and the dashboard's
// figures. Who may act on whom: nobody on themselves; an operator whose
// role has an entry in the configured operable roles only on those roles
// (no entry: any role); only owners lock and unlock. Every status change
// and reset ends the user's sessions in whichever store holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/user.h"
#include "session/store.h"

namespace lv::accounts {
class UserRepo;
}
namespace lv::posts {
class PostRepo;
}
namespace lv::session {
class Manager;
}

namespace lv::admin {

// "权限不足"
extern const Error ErrPermissionDenied;
// "该邮箱已被其他用户注册，无法解锁"
extern const Error ErrEmailTakenOnUnlock;

struct ListUsersResult {
  std::vector<model::User> users;
  std::int64_t total = 0;
  std::int64_t page = 1;
};

struct PostStats {
  std::int64_t total = 0;
  std::int64_t approved = 0;
  std::int64_t pending = 0;
};

class AdminService {
 public:
  AdminService(accounts::UserRepo& users, posts::PostRepo& posts, session::Manager& sessions)
      : users_(users), posts_(posts), sessions_(sessions) {}

  // Page below 1 is 1; a size outside 1..100 is 20. Locked users included.
  [[nodiscard]] Result<ListUsersResult> ListUsers(const std::string& keyword,
                                                  const std::string& role,
                                                  const std::string& status, std::int64_t page,
                                                  std::int64_t size);
  // `status` is "active", "banned" or "locked" (anything else is
  // ErrPermissionDenied). accounts::ErrUserNotFound, ErrEmailTakenOnUnlock.
  [[nodiscard]] Result<void> UpdateUserStatus(std::int64_t operator_uid, std::int64_t target_uid,
                                              const std::string& status);
  [[nodiscard]] Result<void> ResetUserToken(std::int64_t operator_uid, std::int64_t target_uid);
  [[nodiscard]] Result<std::int64_t> CountUsers();
  [[nodiscard]] Result<PostStats> GetPostStats();
  session::StoreMetrics GetStoreMetrics();

 private:
  using Operation = std::function<Result<void>(const model::User& op, const model::User& target)>;
  [[nodiscard]] Result<void> CheckAndOperate(std::int64_t operator_uid, std::int64_t target_uid,
                                             const Operation& operation);
  [[nodiscard]] Result<void> EndSessions(std::int64_t uid);

  accounts::UserRepo& users_;
  posts::PostRepo& posts_;
  session::Manager& sessions_;
};

}  // namespace lv::admin
