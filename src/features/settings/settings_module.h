// The settings feature: the member's settings pages.
#pragma once

#include "features/accounts/accounts_module.h"
#include "features/audit/audit_module.h"
#include "features/core.h"
#include "features/energy/energy_module.h"
#include "features/levels/levels_module.h"
#include "features/notifications/notifications_module.h"
#include "features/uploads/uploads_module.h"
#include "features/settings/settings_controller.h"
#include "http/router.h"

namespace lv::settings {

// Owns the settings controller and registers its routes; the services behind it belong to the
// other modules.
class SettingsModule {
 public:
  SettingsModule(const features::Core& core, accounts::AccountsModule& accounts,
                 levels::LevelsModule& levels, notifications::NotificationsModule& notifications,
                 energy::EnergyModule& energy, uploads::UploadsModule& uploads,
                 audit::AuditModule& audit);

  void Routes(http::Router& router);

 private:
  // Kept by reference because Routes still needs the guards and the rate limiter after
  // construction, so the core must live at least that long.
  const features::Core& core_;
  SettingsController controller_;
};

}  // namespace lv::settings
