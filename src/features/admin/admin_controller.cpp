/*
 * Serves the back office's pages and its user administration API. Each handler takes its input
 * from the request, calls AdminService and writes one answer, as HTML for the two pages and JSON
 * for the rest. The rules on who may change whom are left to the service; the two write handlers
 * translate its refusals through AnswerServiceError. They return as soon as an error has been
 * answered, so no second answer follows.
 */
#include "features/admin/admin_controller.h"

#include <nlohmann/json.hpp>

#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/request_params.h"
#include "features/accounts/account_errors.h"
#include "features/admin/admin_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "model/display_names.h"
#include "model/roles.h"

namespace lv::admin {
namespace {

using nlohmann::json;

struct StatusRequest {
  std::string status;
};

// Built once on the first call and shared by later requests. It only requires the field to be
// present; which statuses are allowed is decided in AdminService::UpdateUserStatus.
const auto& StatusSchema() {
  static const auto schema =
      http::Schema<StatusRequest>().Text("status", &StatusRequest::status, http::Rules().Required());
  return schema;
}

// Used by both write handlers, so a refused operation gives 403, a missing operator or target 404,
// and an e-mail conflict on unlocking 409.
void AnswerServiceError(http::Context& ctx, const Error& err) {
  common::AnswerError(ctx, err,
                      {{ErrPermissionDenied, 403},
                       {accounts::ErrUserNotFound, 404, "用户不存在"},
                       {ErrEmailTakenOnUnlock, 409}},
                      "操作失败", "Admin");
}

// The target of a user action; nullopt after answering 400.
std::optional<std::int64_t> TargetUID(http::Context& ctx) {
  auto uid = common::PathID(ctx, "uid");
  // The answer is already written here, so a caller that gets nullopt must return without
  // answering again.
  if (!uid) http::AbortWithError(ctx, 400, "无效的用户 ID");
  return uid;
}

// The last return stands for a ban. That holds because the message is built only after the service
// has accepted the status, and it accepts just active, banned and locked.
std::string StatusChangeMessage(const std::string& status) {
  if (status == model::kUserActive) return "解封成功";
  if (status == model::kUserLocked) return "已锁定成功";
  return "封禁成功";
}

}  // namespace

void AdminController::Dashboard(http::Context& ctx) {
  // A failed count shows as 0 rather than failing the whole page. GetPostStats gives all three
  // numbers or none, so one failing query turns all the post figures to 0.
  const auto stats = admin_.GetPostStats().value_or(PostStats{});
  const session::StoreMetrics store = admin_.GetStoreMetrics();
  ctx.HTML(200, "admin/dashboard/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "管理首页"},
                                            {"ExtraCSS", "/admin/static/css/dashboard.css"},
                                            {"TotalUsers", admin_.CountUsers().value_or(0)},
                                            {"PostTotal", stats.total},
                                            {"PostApproved", stats.approved},
                                            {"PostPending", stats.pending},
                                            {"StoreType", store.Type},
                                            {"StoreHealthy", store.Healthy},
                                            {"StoreDegraded", store.Degraded},
                                            {"DegradedNote", store.DegradedNote},
                                            {"ActiveSessions", store.ActiveCount}}));
}

void AdminController::UsersPage(http::Context& ctx) {
  // Turned into JSON objects keyed by code, so that a name can be looked up directly from a user's
  // role or status.
  json roles = json::object();
  for (const auto& [code, name] : model::RoleDisplayNames()) roles[code] = name;
  json statuses = json::object();
  for (const auto& [code, name] : model::StatusDisplayNames()) statuses[code] = name;
  ctx.HTML(200, "admin/users/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "用户管理"},
                                            {"ExtraCSS", "/admin/static/css/users.css"},
                                            {"ExtraJS", "/admin/static/js/users.js"},
                                            {"RoleNames", std::move(roles)},
                                            {"StatusNames", std::move(statuses)}}));
}

void AdminController::ListUsers(http::Context& ctx) {
  auto listed = admin_.ListUsers(ctx.QueryOr("keyword", ""), ctx.QueryOr("role", ""),
                                 ctx.QueryOr("status", ""), common::QueryInt(ctx, "page", "1"),
                                 common::QueryInt(ctx, "page_size", "20"));
  if (!listed) return common::AnswerError(ctx, listed.error(), {}, "查询失败", "Admin");
  // Returns the page number the service really used, not the one requested: a page below 1 comes
  // back as 1.
  http::OkData(ctx, {{"users", listed->users}, {"total", listed->total}, {"page", listed->page}});
}

// Path and body are both checked before the service is called, so a malformed request changes
// nothing.
void AdminController::UpdateUserStatus(http::Context& ctx) {
  auto target = TargetUID(ctx);
  if (!target) return;
  auto req = http::BindJSON(ctx, StatusSchema());
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  // The operator is the user of the current request, never a request parameter. The cast is needed
  // because the service works with signed ids.
  const auto op = static_cast<std::int64_t>(common::CurrentUser(ctx).uid);
  if (auto ok = admin_.UpdateUserStatus(op, *target, req->status); !ok) {
    return AnswerServiceError(ctx, ok.error());
  }
  http::OkMessage(ctx, StatusChangeMessage(req->status));
}

// Needs no body; the target in the path is the whole request.
void AdminController::ResetToken(http::Context& ctx) {
  auto target = TargetUID(ctx);
  if (!target) return;
  const auto op = static_cast<std::int64_t>(common::CurrentUser(ctx).uid);
  if (auto ok = admin_.ResetUserToken(op, *target); !ok) return AnswerServiceError(ctx, ok.error());
  http::OkMessage(ctx, "已强制下线");
}

}  // namespace lv::admin
