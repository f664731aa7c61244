/*
 * Serves the review of submitted profile changes: the admin page, the list, and the approve and
 * reject actions. Both actions check sign-in first, then the path id, and pass the reviewer's uid
 * to the audit service, whose errors AnswerReviewError turns into status codes. The list adds each
 * member's present username from the user repo to the service's rows. AnswerSubmitError does the
 * same error mapping for the submitting side.
 */
#include "features/audit/audit_controller.h"

#include <nlohmann/json.hpp>

#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/request_params.h"
#include "common/context_keys.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/user_repo.h"
#include "features/audit/audit_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "model/display_names.h"

namespace lv::audit {
namespace {

using nlohmann::json;

struct RejectRequest {
  std::string reason;
};

// Built on the first call and reused by later requests. The only rule set on the reason is its
// maximum length of 500.
const auto& RejectSchema() {
  static const auto schema =
      http::Schema<RejectRequest>().Text("reason", &RejectRequest::reason, http::Rules().MaxLen(500));
  return schema;
}

json Names(const model::CodeNames& table) {
  json out = json::object();
  for (const auto& [code, name] : table) out[code] = name;
  return out;
}

// A username conflict gets its own wording here, because the reader is the reviewer and not the
// member who chose the name.
void AnswerReviewError(http::Context& ctx, const Error& err) {
  common::AnswerError(ctx, err,
                      {{ErrAuditNotFound, 404},
                       {ErrAuditNotPending, 400},
                       {accounts::ErrUserNotFound, 404, "用户不存在"},
                       {accounts::ErrUsernameTaken, 409, "该用户名已被其他用户占用，审批失败"}},
                      "操作失败", "Audit");
}

}  // namespace

void AnswerSubmitError(http::Context& ctx, const Error& err) {
  common::AnswerError(ctx, err,
                      {{ErrAuditDisabled, 403},
                       {ErrAuditTypeDisabled, 403},
                       {accounts::ErrUsernameTaken, 409}},
                      "提交审核失败", "Audit");
}

void AuditController::AuditPage(http::Context& ctx) {
  ctx.HTML(200, "admin/audit/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "审核管理"},
                                            {"ExtraCSS", "/admin/static/css/audit.css"},
                                            {"ExtraJS", "/admin/static/js/audit.js"},
                                            {"AuditTypes", Names(model::AuditTypeNames())},
                                            {"AuditStatus", Names(model::AuditStatusNames())}}));
}

void AuditController::ListAudits(http::Context& ctx) {
  std::int64_t page = common::QueryInt(ctx, "page", "1");
  std::int64_t page_size = common::QueryInt(ctx, "page_size", "20");
  std::string status = ctx.QueryOr("status", "");
  // A missing and an empty status both mean pending, so leaving it blank does not list every
  // status. The type, by contrast, is passed on empty.
  if (status.empty()) status = model::kAuditPending;
  auto listed = audits_.List(ctx.QueryOr("type", ""), status, page, page_size);
  if (!listed) return common::AnswerError(ctx, listed.error(), {}, "查询失败", "Audit");
  json items = json::array();
  for (const auto& s : listed->items) {
    json row = s;
    // One lookup per row. If it fails for whatever reason, the name is left empty and the rest of
    // the list is still answered.
    auto member = users_.FindByID(s.user_id);
    row["current_username"] = member ? member->username : "";
    items.push_back(std::move(row));
  }
  // The page comes from the service's result, not from the query, so it can differ from the number
  // asked for.
  http::OkData(ctx, {{"items", std::move(items)}, {"total", listed->total}, {"page", listed->page}});
}

void AuditController::Approve(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的审核 ID");
  auto ok = audits_.Approve(static_cast<std::int64_t>(user.uid), *id);
  if (!ok) return AnswerReviewError(ctx, ok.error());
  http::OkMessage(ctx, "审核通过");
}

void AuditController::Reject(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的审核 ID");
  auto req = http::BindJSON(ctx, RejectSchema());
  // Whatever made the binding fail, the client gets this one answer and the submission is not
  // touched.
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  auto ok = audits_.Reject(static_cast<std::int64_t>(user.uid), *id, req->reason);
  if (!ok) return AnswerReviewError(ctx, ok.error());
  http::OkMessage(ctx, "已拒绝");
}

}  // namespace lv::audit
