/*
 * Serves the message page and the JSON calls for the unread count and for marking messages read.
 * Every handler looks up the signed-in user first, and a visitor gets a redirect, a zero or a 401
 * depending on the handler. Failed reads are softened to an empty page or a zero count, while
 * failed writes are logged and answered with a 500.
 */
#include "features/notifications/message_controller.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "common/context_keys.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "features/notifications/notification_service.h"
#include "http/answer.h"
#include "model/display_names.h"

namespace lv::notifications {
namespace {

constexpr std::int64_t kPageSize = 20;
// The largest page number a query can carry; MessagesPage compares against it before adding one,
// since signed overflow is undefined.
constexpr std::int64_t kLastPage = std::numeric_limits<std::int64_t>::max();

// Starting from an explicit object makes an empty table serialise as {} rather than null.
nlohmann::json NameTable(const model::CodeNames& names) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [code, name] : names) out[code] = name;
  return out;
}

}  // namespace

void MessageController::MessagesPage(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return common::RedirectToLogin(ctx);
  auto uid = static_cast<std::int64_t>(user.uid);
  std::string tab = ctx.QueryOr("tab", "all");
  // QueryOr's fallback does not cover every case: "?tab=" can arrive present but empty, and it
  // should open the same tab as no parameter at all.
  if (tab.empty()) tab = "all";
  std::int64_t page = std::max<std::int64_t>(common::QueryInt(ctx, "page", "1"), 1);

  // Any tab other than "all" is handed on as a category name without being checked here.
  auto result = tab == "all" ? notifications_.List(uid, page, kPageSize)
                             : notifications_.ListByCategory(uid, tab, page, kPageSize);
  // On failure this default-constructed page is what gets rendered, so the reader sees a working
  // page without messages instead of an error.
  NotificationPage shown;
  if (result) {
    shown = std::move(*result);
  } else {
    log::Printf("[Message] list of user {} failed: {}", uid, result.error().message());
  }
  std::int64_t total_pages = shown.total_pages;
  // Fills in the page count when the service left it at zero although there are messages;
  // otherwise the template would be told there is no next page.
  if (total_pages == 0 && shown.total > 0) total_pages = common::TotalPages(shown.total, kPageSize);

  // The links are plain neighbours and the flags say whether to use them: on page 1 of 3, PrevPage
  // is 0 with HasPrev false, and NextPage is 2 with HasNext true.
  nlohmann::json data = {{"Title", "消息中心"},
                         {"ExtraCSS", "/static/css/messages.css"},
                         {"Messages", shown.items},
                         {"Total", shown.total},
                         {"Page", shown.page},
                         {"TotalPages", total_pages},
                         {"PrevPage", shown.page - 1},
                         // a page at the end of the integers has no next one
                         {"NextPage", shown.page < kLastPage ? shown.page + 1 : shown.page},
                         {"HasPrev", shown.page >= 2},
                         {"HasNext", shown.page < total_pages},
                         {"UnreadCount", shown.unread},
                         {"NotifyTypeNames", NameTable(model::NotifyTypeNames())},
                         {"AuditTypeNames", NameTable(model::AuditTypeNames())},
                         {"CurrentTab", tab}};
  ctx.HTML(200, "messages/index.html", common::BuildPageData(ctx, std::move(data)));
}

void MessageController::UnreadCount(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  std::int64_t unread = 0;
  // A visitor and a failed count both answer 0, so the caller needs no error handling for either.
  if (user.ok) unread = notifications_.CountUnread(static_cast<std::int64_t>(user.uid)).value_or(0);
  http::OkData(ctx, {{"unread", unread}});
}

void MessageController::MarkRead(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // The id is parsed before the service is called, so a malformed one is the client's 400 and not
  // a logged 500.
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "消息 ID 无效");
  if (auto ok = notifications_.MarkRead(*id, static_cast<std::int64_t>(user.uid)); !ok) {
    log::Printf("[Message] mark read failed: {}", ok.error().message());
    return http::AbortWithError(ctx, 500, "操作失败");
  }
  http::OkMessage(ctx, "已标记为已读");
}

void MessageController::MarkAllRead(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  // Takes no message id: the signed-in user alone decides which messages are affected.
  if (auto ok = notifications_.MarkAllRead(static_cast<std::int64_t>(user.uid)); !ok) {
    log::Printf("[Message] mark all read failed: {}", ok.error().message());
    return http::AbortWithError(ctx, 500, "操作失败");
  }
  http::OkMessage(ctx, "已全部标为已读");
}

}  // namespace lv::notifications
