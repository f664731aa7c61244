// The profile review feature: members' submissions and the back office's
// decisions on them.
#pragma once

#include "features/accounts/accounts_module.h"
#include "features/audit/audit_controller.h"
#include "features/audit/audit_service.h"
#include "features/core.h"
#include "features/energy/energy_module.h"
#include "features/levels/levels_module.h"
#include "features/notifications/notifications_module.h"
#include "features/uploads/uploads_module.h"
#include "http/router.h"

namespace lv::audit {

// A decision's effects, through the features that own them.
class FeatureEffects final : public AuditEffects {
 public:
  // Keeps references only, so the four services must outlive this object.
  FeatureEffects(levels::LevelService& levels, energy::EnergyService& energy,
                 notifications::NotificationService& notices, uploads::AvatarService& avatars)
      : levels_(levels), energy_(energy), notices_(notices), avatars_(avatars) {}

  void CompleteTask(std::int64_t user_id, const std::string& task) override;
  // Takes the caller's unit of work, so the question is asked within the same work as the caller's
  // own reads and writes.
  Result<bool> HasCompletedTask(db::UnitOfWork& work, std::int64_t user_id,
                                const std::string& task) override;
  Result<void> RefundRename(db::UnitOfWork& work, std::int64_t user_id) override;
  void NotifyApproved(std::int64_t user_id, const std::string& type,
                      std::int64_t submission_id) override;
  void NotifyRejected(std::int64_t user_id, const std::string& type, const std::string& message,
                      std::int64_t submission_id) override;
  void DeleteAvatarFile(const std::string& url) override;

 private:
  levels::LevelService& levels_;
  energy::EnergyService& energy_;
  notifications::NotificationService& notices_;
  uploads::AvatarService& avatars_;
};

// Owns the parts of the feature. The controller keeps a reference to the service inside this
// object, so a module must stay where it was built for as long as its handlers can run.
class AuditModule {
 public:
  AuditModule(const features::Core& core, accounts::AccountsModule& accounts,
              levels::LevelsModule& levels, energy::EnergyModule& energy,
              notifications::NotificationsModule& notifications, uploads::UploadsModule& uploads);
  // The bound handlers reach service_ through the controller, so the router must not dispatch to
  // them once the module is gone.
  void Routes(http::Router& router);

  // For the member's settings.
  AuditService& service() { return service_; }

 private:
  const features::Core& core_;
  // Declared before service_, whose constructor takes it: members are built in declaration order,
  // whatever the order of the initializer list, and destroyed in reverse.
  FeatureEffects effects_;
  AuditService service_;
  // Comes last because its constructor needs service_.
  AuditController controller_;
};

}  // namespace lv::audit
