#include "features/settings/settings_controller.h"

#include <nlohmann/json.hpp>

#include "common/context_keys.h"
#include "common/page_data.h"
#include "features/accounts/user_repo.h"
#include "features/levels/level_service.h"
#include "model/display_names.h"
#include "model/roles.h"

namespace lv::settings {

const std::set<std::string>& OfferedSettingsTabs() {
  static const std::set<std::string> kTabs = {"energy", "favorites"};
  return kTabs;
}

void SettingsController::SettingsPage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  std::string tab(ctx.Param("tab"));
  if (!OfferedSettingsTabs().contains(tab)) return ctx.String(404, "页面不存在");
  auto member = users_.FindByID(static_cast<std::int64_t>(user.uid));
  if (!member) return ctx.String(404, "用户不存在");

  nlohmann::json audit_types = nlohmann::json::object();
  for (const auto& [code, name] : model::AuditTypeNames()) audit_types[code] = name;
  bool renamed =
      levels_.HasCompletedTask(static_cast<std::int64_t>(user.uid), levels::kTaskUsername)
          .value_or(false);
  nlohmann::json data = {{"Title", "个人设置"},
                         {"ExtraCSS", "/static/css/settings.css"},
                         {"ExtraJS", "/static/js/settings-" + tab + ".js"},
                         {"ActiveTab", tab},
                         {"User", *member},
                         {"RoleName", model::RoleDisplayName(member->role)},
                         {"StatusName", model::StatusDisplayName(member->status)},
                         {"PendingTypes", nlohmann::json::array()},
                         {"AuditTypes", audit_types},
                         {"HasCompletedRename", renamed}};
  ctx.HTML(200, "settings/" + tab + ".html", common::BuildPageData(ctx, std::move(data)));
}

}  // namespace lv::settings
