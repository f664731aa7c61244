/*
 * Answers searches as an HTML page and as JSON, both through the same service. The page checks the
 * query itself first, so it can tell a missing query from a bad one and show the cleaned text,
 * then copies the result into template data. The API leaves checking to the service and sends the
 * JSON text already stored with the result.
 */
#include "features/search/search_controller.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "common/request_params.h"
#include "common/text_util.h"
#include "features/search/search_json.h"
#include "http/answer.h"
#include "http/request.h"

namespace lv::search {

namespace {

using nlohmann::json;

// The query is escaped so that an ampersand or a space in it stays part of q.
std::string PageURL(const std::string& query, std::int64_t page) {
  return "/search?q=" + http::QueryEscape(query) + "&page=" + std::to_string(page);
}

}  // namespace

void SearchController::Page(http::Context& ctx) {
  const std::string raw = ctx.QueryOr("q", "");
  const std::int64_t page = common::QueryInt(ctx, "page", "1");
  // Every key gets a default here, so the early exits below hand the template the same set of
  // fields as a full result.
  json data = {{"Title", "搜索"},
               {"ExtraCSS", "/static/css/search.css"},
               {"Query", ""},
               {"Error", ""},
               {"Results", json::array()},
               {"Total", 0},
               {"Capped", false},
               {"Page", 1},
               {"TotalPages", 0},
               {"PrevURL", ""},
               {"NextURL", ""}};
  auto checked = CheckQuery(raw);
  if (!checked) {
    // No query yet is the prompt, not a mistake.
    bool prompt = checked.error().Is(ErrQueryEmpty);
    if (!prompt) {
      // A rejected query is shown again for correction, cut by code points so that a long one
      // neither fills the page nor ends inside a character.
      data["Query"] = std::string(common::CodePointPrefix(common::TrimSpace(raw), 120));
      data["Error"] = checked.error().message();
    }
    ctx.HTML(prompt ? 200 : 400, "search/index.html", common::BuildPageData(ctx, data));
    return;
  }
  data["Query"] = *checked;
  data["Title"] = "搜索：" + *checked;
  auto found = service_.Search(*checked, page, 20);
  if (!found) {
    log::Printf("[Search] 搜索失败: {}", found.error().message());
    data["Error"] = "搜索暂时不可用，请稍后再试";
    ctx.HTML(500, "search/index.html", common::BuildPageData(ctx, data));
    return;
  }
  // Refers into the object held by found, which has to stay alive until the page is rendered.
  const SearchPage& result = **found;
  json results = json::array();
  for (const auto& r : result.results) results.push_back(ResultJson(r, true));
  data["Results"] = std::move(results);
  data["Total"] = result.total;
  data["Capped"] = result.capped;
  data["Page"] = result.page;
  data["TotalPages"] = result.total_pages;
  if (result.page > 1 && result.total_pages > 0) {
    // A page past the end links back to the last real one: page 9 of 5 gives 5, while page 3 of 5
    // gives 2. Without results there is no link.
    data["PrevURL"] = PageURL(*checked, std::min(result.page - 1, result.total_pages));
  }
  if (result.page < result.total_pages) data["NextURL"] = PageURL(*checked, result.page + 1);
  ctx.HTML(200, "search/index.html", common::BuildPageData(ctx, data));
}

void SearchController::Api(http::Context& ctx) {
  const std::string raw = ctx.QueryOr("q", "");
  auto found = service_.Search(raw, common::QueryInt(ctx, "page", "1"),
                               common::QueryInt(ctx, "page_size", "20"));
  if (!found) {
    // Only the three query mistakes are mapped to 400; other errors get the general message.
    common::AnswerError(ctx, found.error(),
                        {{ErrQueryEmpty, 400}, {ErrQueryTooLong, 400}, {ErrQueryInvalid, 400}},
                        "搜索暂时不可用，请稍后再试", "Search");
    return;
  }
  http::OkSerializedData(ctx, (*found)->api_data);  // serialized once, when loaded
}

}  // namespace lv::search
