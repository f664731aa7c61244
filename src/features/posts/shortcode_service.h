// Turns the shortcodes of a post body ("[vexa:type:params]") into the HTML
// placeholders that the post page's scripts fill with interactive cards.
// Applied only when a post is shown; stored bodies and excerpts keep the
// shortcodes as written.
#pragma once

#include <string_view>

#include "model/shortcode.h"

namespace lv::posts {

class ShortcodeService {
 public:
  // Replaces, left to right, every non-overlapping "[vexa:<type>:<params>]"
  // (type: ASCII letters, digits, "_"; params: anything but "]", line breaks
  // included) whose type is known and whose params are not blank by
  // <div class="vexa-card" data-vexa-type="<type>" data-vexa-id="<params>">
  // with a loading text; params are trimmed and HTML-escaped. Other
  // matches stay unchanged. Code blocks are not special. Stateless and
  // thread-safe.
  model::ShortcodeResult Process(std::string_view body) const;
};

}  // namespace lv::posts
