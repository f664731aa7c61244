// libFuzzer target for post bodies: shortcodes and excerpts. Properties
// for UTF-8 bodies (the JSON edge admits no other): the excerpt is valid
// UTF-8 and no longer than its limit, and every shortcode found is of a
// known type and was in the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_util.h"
#include "features/posts/excerpt.h"
#include "features/posts/shortcode_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(bytes), size);
  static const lv::posts::ShortcodeService shortcodes;
  lv::model::ShortcodeResult result = shortcodes.Process(body);
  for (const auto& sc : result.shortcodes) {
    if (body.find(sc.raw) == std::string_view::npos) __builtin_trap();
    bool known = false;
    for (auto type : lv::model::ShortcodeTypes) known = known || sc.type == type;
    if (!known) __builtin_trap();
  }
  std::string excerpt = lv::posts::MakeExcerpt(body);
  if (lv::common::DropInvalidUTF8(body).size() != body.size()) return 0;
  if (lv::common::DropInvalidUTF8(excerpt).size() != excerpt.size()) __builtin_trap();
  if (lv::common::CodePointCount(excerpt) > lv::posts::kExcerptMaxChars + 3) __builtin_trap();
  return 0;
}
