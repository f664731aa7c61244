/*
 * Answers the public tag page: one service call brings the posts, their total and the tag
 * together, and one template shows them. The page count and the neighbour links are worked out
 * here from that total. A failed call ends in the 404 page before any of this is read.
 */
#include "features/posts/tag_controller.h"

#include <nlohmann/json.hpp>
#include <string>

#include "base/log.h"
#include "common/page_data.h"
#include "common/paging.h"
#include "common/request_params.h"
#include "features/posts/post_errors.h"
#include "features/posts/tag_service.h"

namespace lv::posts {
namespace {

using nlohmann::json;

// Keep this within 1 to 100: the service reads any other size as 20, while the page count below
// would still divide by this constant.
constexpr std::int64_t kTagPageSize = 20;

}  // namespace

void TagController::TagPage(http::Context& ctx) {
  const std::string slug(ctx.Param("slug"));
  const std::int64_t page = common::QueryInt(ctx, "page", "1");
  auto found = tags_.GetPostsByTag(slug, page, kTagPageSize);
  if (!found) {
    // The visitor sees the same 404 either way, so this log line is what tells a store failure
    // from an unknown slug.
    if (!found.error().Is(ErrTagNotFound)) {
      log::Printf("[Tag] 查询标签页失败: {}", found.error().message());
    }
    ctx.HTML(404, "posts/404.html",
             common::BuildPageData(ctx, {{"Title", "未找到"}, {"ErrorMsg", "该标签不存在"}}));
    return;
  }
  const std::int64_t total_pages = common::TotalPages(found->total, kTagPageSize);
  const common::PageLinks links = common::LinksFor(page, total_pages);
  ctx.HTML(200, "tags/detail.html",
           common::BuildPageData(ctx, {{"Title", "标签：" + found->tag.name},
                                       {"ExtraCSS", "/static/css/posts.css"},
                                       {"Posts", found->posts},
                                       {"Total", found->total},
                                       {"Page", page},
                                       {"TotalPages", total_pages},
                                       {"PrevPage", links.prev},
                                       {"NextPage", links.next},
                                       {"Tag", found->tag}}));
}

}  // namespace lv::posts
