/*
 * Layers moderation defaults and theme switching over the settings store, which stays the only
 * place values are kept.
 */
#include "config/site_setting_service.h"

#include "base/log.h"

namespace lv::config {

AuditSettings SiteSettingService::GetAuditSettings(const AuditDefaults& d) const {
  // Each switch is read on its own: username_audit can come back true while enabled is false.
  return AuditSettings{
      .enabled = store_.GetBool("audit.enabled", d.Enabled),
      .username_audit = store_.GetBool("audit.username_audit", d.UsernameAudit),
      .avatar_audit = store_.GetBool("audit.avatar_audit", d.AvatarAudit),
      .bio_audit = store_.GetBool("audit.bio_audit", d.BioAudit),
  };
}

Result<void> SiteSettingService::UpdateTheme(const std::string& theme_name,
                                             const ThemeReloader& reload) {
  // Read before the write, which would replace the name needed for loading back.
  const std::string previous = store_.Get("site.theme", kDefaultThemeName);
  if (reload) {
    if (auto ok = reload(theme_name); !ok) return ok;
  }
  auto saved = store_.Set("site.theme", theme_name);
  // Without a reloader nothing was loaded, so there is nothing to undo. A failed load back is only
  // logged, and the caller still gets the write's error.
  if (!saved && reload) {
    if (auto back = reload(previous); !back) {
      log::Printf("[SiteSettings] theme {} not saved, and {} failed to load back: {}",
                  log::Quote(theme_name), log::Quote(previous), back.error().message());
    }
  }
  return saved;
}

}  // namespace lv::config
