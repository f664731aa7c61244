/*
 * Serves the settings pages and the JSON actions on login sessions and notification switches. Each
 * handler first takes the signed-in user from the context and acts for that uid. Devices go out
 * under a handle in place of the session id; an incoming handle is looked up among the member's
 * own sessions, read again for that request, and only then is the id known. The session making the
 * request is recognised by comparing its cookie with the stored ids. When a side lookup fails the
 * page falls back to a default value, while the API answers an error.
 */
#include "features/settings/settings_controller.h"

#include <nlohmann/json.hpp>

#include <absl/time/time.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/local_time.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/text_util.h"
#include "config/config.h"
#include "features/notifications/notification_service.h"
#include "http/answer.h"
#include "session/manager.h"
#include "session/session.h"
#include "features/accounts/user_repo.h"
#include "features/audit/audit_service.h"
#include "features/levels/level_service.h"
#include "model/display_names.h"
#include "model/roles.h"

namespace lv::settings {
namespace {

using nlohmann::json;

// Counted in code points. The refusal text in UpdateSessionRemark repeats the 32, so both change
// together.
constexpr std::size_t kMaxRemarkChars = 32;

std::string LocalDateTime(TimePoint t) {
  return absl::FormatTime("%Y-%m-%d %H:%M:%S", absl::FromChrono(t), LocalZone());
}

// The session of one of the member's devices named by `handle`.
std::optional<session::Session> FindByHandle(const std::vector<session::Session>& sessions,
                                             std::string_view handle) {
  // The handle is computed from each id and compared, as there is no way back from handle to id
  // here. This search is also the ownership check, so callers must pass the list of the signed-in
  // member only. The session is returned as a copy and does not depend on the list.
  for (const auto& s : sessions) {
    if (session::SessionHandle(s.ID) == handle) return s;
  }
  return std::nullopt;
}

}  // namespace

// A tab name is also part of file names in SettingsPage: "energy" needs the template
// settings/energy.html and the script /static/js/settings-energy.js. Both must exist before a name
// is added here.
const std::set<std::string>& OfferedSettingsTabs() {
  static const std::set<std::string> kTabs = {"account", "energy",  "favorites",
                                              "notify",  "profile", "sessions"};
  return kTabs;
}

void SettingsController::SettingsPage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  std::string tab(ctx.Param("tab"));
  // This check comes before the tab is used in the script and template names, so only the fixed
  // names of the set get there.
  if (!OfferedSettingsTabs().contains(tab)) return ctx.String(404, "页面不存在");
  auto member = users_.FindByID(static_cast<std::int64_t>(user.uid));
  if (!member) return ctx.String(404, "用户不存在");

  // Started as an object so that it is written as {} and not null when there are no entries; the
  // array of pending types below is started explicitly for the same reason.
  nlohmann::json audit_types = nlohmann::json::object();
  for (const auto& [code, name] : model::AuditTypeNames()) audit_types[code] = name;
  // If the lookup fails the page shows the first rename as still unused. UpdateProfile asks again
  // when the form is sent.
  bool renamed =
      levels_.HasCompletedTask(static_cast<std::int64_t>(user.uid), levels::kTaskUsername)
          .value_or(false);
  const auto uid = static_cast<std::int64_t>(user.uid);
  nlohmann::json pending = nlohmann::json::array();
  for (const auto& type : audits_.GetPendingTypes(uid).value_or(std::vector<std::string>{})) {
    pending.push_back(type);
  }
  // ShouldAudit falls back to true, so the page announces a review when the mode cannot be read.
  // This only affects what is shown, because the profile and avatar handlers ask for themselves.
  nlohmann::json data = {{"Title", "个人设置"},
                         {"ExtraCSS", "/static/css/settings.css"},
                         {"ExtraJS", "/static/js/settings-" + tab + ".js"},
                         {"ActiveTab", tab},
                         {"User", *member},
                         {"RoleName", model::RoleDisplayName(member->role)},
                         {"StatusName", model::StatusDisplayName(member->status)},
                         {"PendingTypes", std::move(pending)},
                         {"AuditTypes", audit_types},
                         {"HasCompletedRename", renamed},
                         {"ShouldAudit", audits_.ShouldAudit(uid).value_or(true)}};
  // Sessions are read for this tab alone; on the other tabs the data holds neither Sessions nor
  // CurrentSID.
  if (tab == "sessions") {
    // Without the cookie this is empty, and the IsCurrent test below then marks no device.
    const std::string current(ctx.CookieValue("qrn_sid").value_or(""));
    json views = json::array();
    // Taken once before the loop, so that the remaining time of all devices is measured from the
    // same moment.
    const auto now = std::chrono::system_clock::now();
    for (const auto& s : sessions_.ListByUID(user.uid).value_or(std::vector<session::Session>{})) {
      // A remembered session has its own, separately configured timeout; both settings are in
      // minutes.
      const auto timeout = std::chrono::minutes(s.RememberMe ? cfg_.session.remember_timeout
                                                             : cfg_.session.idle_timeout);
      // Whole minutes, rounded down. With a timeout of 30 and a last access 12 minutes 40 seconds
      // ago, idle is 12 and TTLMinutes is 18; after 45 minutes the difference is -15 and is shown
      // as 0.
      const auto idle = std::chrono::duration_cast<std::chrono::minutes>(now - s.LastAccess);
      session::DeviceInfo device = session::ParseUA(s.UserAgent);
      views.push_back({{"ID", session::SessionHandle(s.ID)},
                       {"IP", s.IP},
                       {"UserAgent", s.UserAgent},
                       {"Remark", s.Remark},
                       {"RememberMe", s.RememberMe},
                       {"CreatedAt", LocalDateTime(s.CreatedAt)},
                       {"LastAccess", LocalDateTime(s.LastAccess)},
                       {"DeviceInfo", {{"Device", device.Device},
                                       {"OS", device.OS},
                                       {"Browser", device.Browser}}},
                       {"IsCurrent", !current.empty() && s.ID == current},
                       {"TTLMinutes", std::max<std::int64_t>((timeout - idle).count(), 0)}});
    }
    data["Sessions"] = std::move(views);
    // The page gets the handle of the current session, which matches the ID of its row, and not
    // the value of the cookie.
    data["CurrentSID"] = current.empty() ? "" : session::SessionHandle(current);
  }
  ctx.HTML(200, "settings/" + tab + ".html", common::BuildPageData(ctx, std::move(data)));
}

void SettingsController::ListSessions(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto sessions = sessions_.ListByUID(user.uid);
  // Unlike the sessions tab, which shows an empty list, the API reports a failed lookup.
  if (!sessions) return common::AnswerError(ctx, sessions.error(), {}, "查询失败", "Settings");
  const std::string current(ctx.CookieValue("qrn_sid").value_or(""));
  // An explicit array, so that no sessions are answered as [] and not as null.
  json items = json::array();
  for (const auto& s : *sessions) {
    items.push_back({{"id", session::SessionHandle(s.ID)},
                     {"ip", s.IP},
                     {"user_agent", s.UserAgent},
                     {"remark", s.Remark},
                     {"remember_me", s.RememberMe},
                     {"created_at", LocalDateTime(s.CreatedAt)},
                     {"last_access", LocalDateTime(s.LastAccess)},
                     {"is_current", !current.empty() && s.ID == current}});
  }
  http::OkData(ctx, {{"sessions", items}});
}

void SettingsController::DestroySession(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::string_view handle = ctx.Param("sid");
  if (handle.empty()) return http::AbortWithError(ctx, 400, "缺少会话 ID");
  auto sessions = sessions_.ListByUID(user.uid);
  if (!sessions) return common::AnswerError(ctx, sessions.error(), {}, "操作失败", "Settings");
  auto target = FindByHandle(*sessions, handle);
  // A handle of another member's device is not in this list, so it gets the same 404 as a session
  // that has ended.
  if (!target) return http::AbortWithError(ctx, 404, "会话不存在");
  // The comparison uses the ids, since the cookie holds an id and not a handle. Ending the current
  // session is left to the sign-out.
  if (target->ID == ctx.CookieValue("qrn_sid").value_or("")) {
    return http::AbortWithError(ctx, 400, "不能踢出当前设备，请使用退出登录");
  }
  if (auto ok = sessions_.Destroy(target->ID); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "操作失败", "Settings");
  }
  http::OkMessage(ctx, "已踢出该设备");
}

void SettingsController::DestroyOtherSessions(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  const std::string current(ctx.CookieValue("qrn_sid").value_or(""));
  // Without the current id there is no telling which session to keep, so the request is refused
  // before any session is ended.
  if (current.empty()) return http::AbortWithError(ctx, 400, "无法识别当前会话");
  if (auto ok = sessions_.DestroyOtherByUID(user.uid, current); !ok) {
    return common::AnswerError(ctx, ok.error(), {}, "操作失败", "Settings");
  }
  http::OkMessage(ctx, "已踢出所有其他设备");
}

void SettingsController::UpdateSessionRemark(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::string_view handle = ctx.Param("sid");
  if (handle.empty()) return http::AbortWithError(ctx, 400, "缺少会话 ID");
  // With exceptions switched off, a body that is not JSON becomes a discarded value, which the
  // is_object test below refuses.
  json body = json::parse(ctx.request().body, nullptr, false);
  // The remark may be missing, but if present it must be a string: value() below would throw on
  // another type. Testing contains first also keeps operator[] from inserting a null entry.
  if (!body.is_object() || (body.contains("remark") && !body["remark"].is_string())) {
    return http::AbortWithError(ctx, 400, "请检查输入");
  }
  // A missing remark becomes the empty string, so a body of {} clears the remark.
  std::string remark = body.value("remark", "");
  // Code points, not bytes: 32 Chinese characters take 96 bytes in UTF-8 and still pass.
  if (common::CodePointCount(remark) > kMaxRemarkChars) {
    return http::AbortWithError(ctx, 400, "备注不能超过 32 个字符");
  }
  auto sessions = sessions_.ListByUID(user.uid);
  if (!sessions) return common::AnswerError(ctx, sessions.error(), {}, "操作失败", "Settings");
  // Another member's device, or one that has ended, is left as it is.
  if (auto target = FindByHandle(*sessions, handle)) {
    if (auto ok = sessions_.UpdateRemark(target->ID, user.uid, remark); !ok) {
      return common::AnswerError(ctx, ok.error(), {}, "操作失败", "Settings");
    }
  }
  http::OkMessage(ctx, "备注已更新");
}

void SettingsController::GetNotifyPrefs(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto prefs = notifications_.GetNotifyPrefs(static_cast<std::int64_t>(user.uid));
  if (!prefs) return common::AnswerError(ctx, prefs.error(), {}, "获取失败", "Settings");
  http::OkData(ctx, *prefs);
}

void SettingsController::UpdateNotifyPref(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  json body = json::parse(ctx.request().body, nullptr, false);
  // Each key is tested with contains before it is read, and its type before get, which would throw
  // on a mismatch. The switch must be a JSON boolean; 1 or "true" is refused.
  if (!body.is_object() || !body.contains("key") || !body["key"].is_string() ||
      !body.contains("enabled") || !body["enabled"].is_boolean()) {
    return http::AbortWithError(ctx, 400, "参数错误");
  }
  auto ok = notifications_.UpdateNotifyPref(static_cast<std::int64_t>(user.uid),
                                            body["key"].get<std::string>(),
                                            body["enabled"].get<bool>());
  // Which keys exist is known to the notification service alone, so an unknown one is found out
  // here and answered with 400 as the caller's mistake.
  if (!ok) {
    return common::AnswerError(ctx, ok.error(), {{notifications::ErrUnknownNotifyType, 400}},
                               "更新失败", "Settings");
  }
  http::OkMessage(ctx, "通知偏好已更新");
}

}  // namespace lv::settings
