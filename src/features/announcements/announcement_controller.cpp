/*
 * Turns HTTP requests into calls on the announcement service, and its results into JSON answers or
 * the admin page. A written body first passes ParseBody, which checks only the JSON form and value
 * types; the service then judges the content, and AnswerWriteError maps its refusals to status
 * codes. Update and Delete take the row's id from the path.
 */
#include "features/announcements/announcement_controller.h"

#include <nlohmann/json.hpp>

#include "base/time_format.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "features/announcements/announcement_service.h"
#include "http/answer.h"

namespace lv::announcements {
namespace {

using nlohmann::json;

// An optional time field: absent, null or "" mean none; anything else must
// be RFC 3339. False when the field is present but not a time.
bool ReadTime(const json& body, const char* key, std::optional<TimePoint>* out) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
    out->reset();
    return true;
  }
  if (!it->is_string()) return false;
  *out = ParseRFC3339(it->get<std::string>());
  // Text that does not parse leaves *out empty, which is how a bad time is told apart from an
  // absent one.
  return out->has_value();
}

// The announcement of a request body, in its JSON form; nullopt when the
// body is not that form.
std::optional<model::Announcement> ParseBody(const std::string& text) {
  // The third argument turns exceptions off: malformed text yields a discarded value, tested next,
  // instead of a throw.
  json body = json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  model::Announcement a;
  // A missing type must reach the service as empty, where Check turns it into "info".
  a.type = "";
  // Absent and null leave the target alone and still succeed; only a present value of another
  // type, such as "title": 5, fails. Whether an empty title is acceptable is left to the service.
  auto text_field = [&](const char* key, std::string* out) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  if (!text_field("title", &a.title) || !text_field("content", &a.content) ||
      !text_field("type", &a.type)) {
    return std::nullopt;
  }
  // Absent or null keeps the model's default. Update replaces every editable column, so a PUT
  // without is_active or sort writes those defaults over the stored values.
  if (auto it = body.find("is_active"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    a.is_active = it->get<bool>();
  }
  if (auto it = body.find("sort"); it != body.end() && !it->is_null()) {
    // A number written with a fraction, such as 3.0, counts as a float to the parser and is
    // refused even though it is whole.
    if (!it->is_number_integer()) return std::nullopt;
    a.sort = it->get<std::int64_t>();
  }
  if (!ReadTime(body, "start_at", &a.start_at) || !ReadTime(body, "end_at", &a.end_at)) {
    return std::nullopt;
  }
  return a;
}

// Shared by the three writes. The first four errors come from the service's Check, the last from
// the repo when no live row has the id.
void AnswerWriteError(http::Context& ctx, const Error& err, std::string_view fallback) {
  common::AnswerError(ctx, err,
                      {{ErrTitleRequired, 400},
                       {ErrTitleTooLong, 400},
                       {ErrUnknownType, 400},
                       {ErrWindowReversed, 400},
                       {ErrAnnouncementNotFound, 404}},
                      fallback, "Announcement");
}

}  // namespace

void AnnouncementController::Page(http::Context& ctx) {
  json types = json::object();
  for (const auto& [code, type] : AnnouncementTypes()) {
    types[code] = {{"label", type.label}, {"color", type.color}};
  }
  ctx.HTML(200, "admin/announcements/index.html",
           common::BuildAdminPageData(ctx, {{"Title", "公告管理"},
                                            {"ExtraCSS", "/admin/static/css/announcements.css"},
                                            {"ExtraJS", "/admin/static/js/announcements.js"},
                                            {"Types", std::move(types)}}));
}

void AnnouncementController::List(http::Context& ctx) {
  const std::int64_t page = common::QueryInt(ctx, "page", "1");
  const std::int64_t size = common::QueryInt(ctx, "page_size", "20");
  auto listed = service_.List(common::PageOffset(page, size), common::EffectivePageSize(size));
  if (!listed) return common::AnswerError(ctx, listed.error(), {}, "查询失败", "Announcement");
  http::OkData(ctx, {{"list", listed->list}, {"total", listed->total}});
}

void AnnouncementController::Create(http::Context& ctx) {
  auto a = ParseBody(ctx.request().body);
  if (!a) return http::AbortWithError(ctx, 400, "参数错误");
  if (auto ok = service_.Create(*a); !ok) return AnswerWriteError(ctx, ok.error(), "创建失败");
  http::OkMessage(ctx, "公告已创建");
}

void AnnouncementController::Update(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的 ID");
  auto a = ParseBody(ctx.request().body);
  if (!a) return http::AbortWithError(ctx, 400, "参数错误");
  // Set after parsing, since ParseBody does not read an id from the body.
  a->id = *id;
  if (auto ok = service_.Update(*a); !ok) return AnswerWriteError(ctx, ok.error(), "更新失败");
  http::OkMessage(ctx, "公告已更新");
}

void AnnouncementController::Delete(http::Context& ctx) {
  auto id = common::PathID(ctx);
  if (!id) return http::AbortWithError(ctx, 400, "无效的 ID");
  if (auto ok = service_.Delete(*id); !ok) return AnswerWriteError(ctx, ok.error(), "删除失败");
  http::OkMessage(ctx, "公告已删除");
}

}  // namespace lv::announcements
