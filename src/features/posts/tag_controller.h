// The public tag page: GET /tags/:slug lists the published public posts of
// one tag, 20 to a page.
#pragma once

#include "http/context.h"

namespace lv::posts {
class TagService;
}

namespace lv::posts {

class TagController {
 public:
  // `tags` must outlive the controller.
  explicit TagController(TagService& tags) : tags_(tags) {}

  // Query `page` (default 1; anything but a decimal integer counts as 0).
  // Renders "tags/detail.html" (200) with Title, ExtraCSS, Posts, Total,
  // Page (as requested), TotalPages, PrevPage, NextPage and Tag; an unknown
  // slug or a store failure renders "posts/404.html" (404) with ErrorMsg
  // "该标签不存在".
  void TagPage(http::Context& ctx);

 private:
  TagService& tags_;
};

}  // namespace lv::posts
