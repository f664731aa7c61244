/*
 * Answers the moderation switches from the settings store over the caller's defaults, and records
 * a theme name before asking for its reload.
 */
#include "config/site_setting_service.h"

namespace lv::config {

AuditSettings SiteSettingService::GetAuditSettings(const AuditDefaults& d) const {
  return AuditSettings{
      .enabled = store_.GetBool("audit.enabled", d.Enabled),
      .username_audit = store_.GetBool("audit.username_audit", d.UsernameAudit),
      .avatar_audit = store_.GetBool("audit.avatar_audit", d.AvatarAudit),
      .bio_audit = store_.GetBool("audit.bio_audit", d.BioAudit),
  };
}

Result<void> SiteSettingService::UpdateTheme(const std::string& theme_name,
                                             const ThemeReloader& reload) {
  // A failed write returns here, so the reloader never runs for a name that was not stored.
  if (auto ok = store_.Set("site.theme", theme_name); !ok) return ok;
  if (reload) return reload(theme_name);
  return {};
}

}  // namespace lv::config
