/*
 * Shows one page of the posts under a tag. The slug from the path and the page from the query go
 * to the tag service, and its answer becomes either the detail page or a 404. Each failed lookup
 * shows the visitor the same 404, but a failure other than a missing record is logged as well.
 */
#include "controller/tag_controller.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "base/log.h"
#include "common/errors.h"
#include "common/page_data.h"
#include "service/tag_service.h"

namespace lv::controller {
namespace {

using nlohmann::json;

constexpr std::int64_t kTagPageSize = 20;

// A decimal integer with an optional sign that fits 64 bits; anything else
// is 0.
std::int64_t ParsePage(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so "+3" is cut to "3" first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t page = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
  // Parsing must also reach the end of the text: "2x" yields 2 but stops at the x, so the result
  // is 0.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return page;
}

}  // namespace

void TagController::TagPage(http::Context& ctx) {
  const std::string slug(ctx.Param("slug"));
  const std::int64_t page = ParsePage(ctx.QueryOr("page", "1"));
  auto found = tags_.GetPostsByTag(slug, page, kTagPageSize);
  if (!found) {
    if (!found.error().Is(common::ErrRecordNotFound)) {
      log::Printf("[Tag] 查询标签页失败: {}", found.error().message());
    }
    ctx.HTML(404, "posts/404.html",
             common::BuildPageData(ctx, {{"Title", "未找到"}, {"ErrorMsg", "该标签不存在"}}));
    return;
  }
  // Rounds up: 41 posts give (41 + 19) / 20 = 3 pages, and 0 posts give 0.
  const std::int64_t total_pages = (found->total + kTagPageSize - 1) / kTagPageSize;
  // Written so that extreme requested pages cannot overflow.
  const std::int64_t prev_page = page <= 2 ? 1 : page - 1;
  const std::int64_t next_page = page >= total_pages ? total_pages : page + 1;
  ctx.HTML(200, "tags/detail.html",
           common::BuildPageData(ctx, {{"Title", "标签：" + found->tag.name},
                                       {"ExtraCSS", "/static/css/posts.css"},
                                       {"Posts", found->posts},
                                       {"Total", found->total},
                                       {"Page", page},
                                       {"TotalPages", total_pages},
                                       {"PrevPage", prev_page},
                                       {"NextPage", next_page},
                                       {"Tag", found->tag}}));
}

}  // namespace lv::controller
