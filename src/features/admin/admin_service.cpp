/*
 * Carries out staff actions on users and gathers the dashboard's figures. Status changes and
 * forced logouts both pass through CheckAndOperate, which loads operator and target and applies
 * the role rules before running the action. Both end by destroying the target's sessions. Lists
 * and counts go straight to the repositories without a permission check here, so their callers
 * must guard access.
 */
#include "features/admin/admin_service.h"

#include <algorithm>

#include "common/paging.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/user_repo.h"
#include "features/posts/post_repo.h"
#include "model/post.h"
#include "model/roles.h"
#include "session/manager.h"

namespace lv::admin {

const Error ErrPermissionDenied("权限不足");
const Error ErrEmailTakenOnUnlock("该邮箱已被其他用户注册，无法解锁");

namespace {

bool IsOwnerLevel(const std::string& role) {
  return model::RoleLevel(role) >= model::RoleLevel(model::kRoleOwner);
}

}  // namespace

Result<void> AdminService::CheckAndOperate(std::int64_t operator_uid, std::int64_t target_uid,
                                           const Operation& operation) {
  // Comes first, so nobody can act on their own account whatever their role, and no query is spent
  // on it.
  if (operator_uid == target_uid) return Fail(ErrPermissionDenied);
  // The operator is loaded from the table, so the decision rests on the role stored now.
  auto op = users_.FindByIDUnscoped(operator_uid);
  if (!op) return Fail(op.error());
  auto target = users_.FindByIDUnscoped(target_uid);
  if (!target) return Fail(target.error());
  // A null list skips the comparison of the target's role; an empty one refuses every target.
  if (const auto* allowed = model::OperableRoles(op->role)) {
    if (std::find(allowed->begin(), allowed->end(), target->role) == allowed->end()) {
      return Fail(ErrPermissionDenied);
    }
  }
  return operation(*op, *target);
}

Result<void> AdminService::EndSessions(std::int64_t uid) {
  return sessions_.DestroyByUID(static_cast<std::uint64_t>(uid));
}

Result<void> AdminService::UpdateUserStatus(std::int64_t operator_uid, std::int64_t target_uid,
                                            const std::string& status) {
  // Refused before any row is loaded.
  if (status != model::kUserActive && status != model::kUserBanned &&
      status != model::kUserLocked) {
    return Fail(ErrPermissionDenied);
  }
  return CheckAndOperate(
      operator_uid, target_uid,
      [&](const model::User& op, const model::User& target) -> Result<void> {
        const bool was_locked = target.status == model::kUserLocked;
        const bool locking = status == model::kUserLocked;
        // Both directions need owner level: locking a user, and moving a locked one to another
        // status.
        if ((was_locked || locking) && !IsOwnerLevel(op.role)) return Fail(ErrPermissionDenied);
        auto mark = accounts::DeletionMark::kKeep;
        if (locking) mark = accounts::DeletionMark::kSet;
        // Only the step from locked to active clears the mark. Banned to active keeps it as it is
        // and needs no e-mail check.
        if (was_locked && status == model::kUserActive) {
          auto taken = users_.ExistsByEmailExclude(target.email, target.id);
          if (!taken) return Fail(taken.error());
          if (*taken) return Fail(ErrEmailTakenOnUnlock);
          mark = accounts::DeletionMark::kClear;
        }
        // The check above gives the usual answer early, but the unique index has the final word.
        if (auto ok = users_.SetStatus(target.id, status, mark); !ok) {
          // Registered between the check and the write.
          if (ok.error().Is(accounts::ErrEmailExists)) return Fail(ErrEmailTakenOnUnlock);
          return ok;
        }
        // Runs only after the write has succeeded. If it fails, the caller gets the error although
        // the new status is already stored.
        return EndSessions(target.id);
      });
}

Result<void> AdminService::ResetUserToken(std::int64_t operator_uid, std::int64_t target_uid) {
  return CheckAndOperate(operator_uid, target_uid,
                         [&](const model::User&, const model::User& target) {
                           return EndSessions(target.id);
                         });
}

Result<ListUsersResult> AdminService::ListUsers(const std::string& keyword,
                                                const std::string& role, const std::string& status,
                                                std::int64_t page, std::int64_t size) {
  // Corrected before the offset is computed, and returned in the result, so page 0 is both fetched
  // and reported as 1.
  if (page < 1) page = 1;
  auto found = users_.SearchUsers(keyword, role, status, common::PageOffset(page, size),
                                  common::EffectivePageSize(size));
  if (!found) return Fail(found.error());
  return ListUsersResult{std::move(found->users), found->total, page};
}

Result<std::int64_t> AdminService::CountUsers() {
  // Limit 0 makes SearchUsers return after its count. With empty filters that covers every row,
  // soft-deleted ones included.
  auto found = users_.SearchUsers("", "", "", 0, 0);
  if (!found) return Fail(found.error());
  return found->total;
}

// Stops at the first failing count, so partial figures are never returned.
Result<PostStats> AdminService::GetPostStats() {
  auto total = posts_.CountLive();
  if (!total) return Fail(total.error());
  auto approved = posts_.CountPostsByStatus(model::kPostApproved);
  if (!approved) return Fail(approved.error());
  auto pending = posts_.CountPending();
  if (!pending) return Fail(pending.error());
  return PostStats{*total, *approved, *pending};
}

session::StoreMetrics AdminService::GetStoreMetrics() { return sessions_.GetStoreMetrics(); }

}  // namespace lv::admin
