/*
 * Turns the side effects of a profile review into calls on the level, energy, notification and
 * avatar services, and wires the review feature together. The audit service receives these effects
 * when it is constructed, so the adapter is where the calls into the other features are made.
 * Effects that return a Result hand a failure back to the caller, while the void ones log it or
 * simply forward the call. Requests enter through the routes, which put role checks in front of
 * the controller.
 */
#include "features/audit/audit_module.h"

#include "base/log.h"
#include "config/config.h"
#include "db/pool.h"
#include "middleware/auth.h"
#include "middleware/route_guards.h"

namespace lv::audit {

void FeatureEffects::CompleteTask(std::int64_t user_id, const std::string& task) {
  // A failure ends in the log, since the void return gives the caller nothing to react to.
  if (auto ok = levels_.CompleteTask(user_id, task); !ok) {
    log::Printf("[Audit] 完成任务失败 uid={} task={}: {}", user_id, task, ok.error().message());
  }
}

Result<bool> FeatureEffects::HasCompletedTask(db::UnitOfWork& work, std::int64_t user_id,
                                              const std::string& task) {
  return levels_.HasCompletedTask(work, user_id, task);
}

Result<void> FeatureEffects::RefundRename(db::UnitOfWork& work, std::int64_t user_id) {
  // Passes on the caller's unit of work and returns the error, so the caller can abandon its other
  // writes when the refund fails.
  return energy_.RefundOnRenameReject(work, user_id);
}

void FeatureEffects::NotifyApproved(std::int64_t user_id, const std::string& type,
                                    std::int64_t submission_id) {
  notices_.NotifyAuditApproved(user_id, type, submission_id);
}

void FeatureEffects::NotifyRejected(std::int64_t user_id, const std::string& type,
                                    const std::string& message, std::int64_t submission_id) {
  notices_.NotifyAuditRejected(user_id, type, message, submission_id);
}

void FeatureEffects::DeleteAvatarFile(const std::string& url) {
  if (auto ok = avatars_.DeleteAvatarFile(url); !ok) {
    log::Printf("[Audit] 删除头像文件失败: {}", ok.error().message());
  }
}

AuditModule::AuditModule(const features::Core& core, accounts::AccountsModule& accounts,
                         levels::LevelsModule& levels, energy::EnergyModule& energy,
                         notifications::NotificationsModule& notifications,
                         uploads::UploadsModule& uploads)
    : core_(core),
      effects_(levels.service(), energy.service(), notifications.service(), uploads.avatars()),
      service_(core.db, core.config.audit, core.settings, effects_),
      controller_(service_, accounts.users()) {}

void AuditModule::Routes(http::Router& router) {
  using http::Bind;
  const auto& guards = core_.guards;
  // The page group is given no role, so the route itself lists the role check, ahead of the
  // handler.
  guards.AdminPages(router, "/admin")
      .GET("/audits", {middleware::RequirePageRole("admin"),
                       Bind(controller_, &AuditController::AuditPage)});
  // Here the role goes to the group, once for the three routes below.
  auto staff = guards.AdminAPI(router, "/api/admin/audits", "admin");
  staff.GET("", {Bind(controller_, &AuditController::ListAudits)});
  staff.POST("/:id/approve", {Bind(controller_, &AuditController::Approve)});
  staff.POST("/:id/reject", {Bind(controller_, &AuditController::Reject)});
}

}  // namespace lv::audit
