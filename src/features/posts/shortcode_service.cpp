/*
 * Scans a post body once from left to right and builds a new body in which known shortcodes are
 * replaced by card placeholders, collecting a record of each replaced one. Text between matches,
 * and matches that cannot be rendered, are copied through as written.
 */
#include "features/posts/shortcode_service.h"

#include <re2/re2.h>

#include <optional>
#include <string>

#include "common/text_util.h"

namespace lv::posts {
namespace {

const RE2& ShortcodePattern() {
  // Compiled on the first call and then shared; C++ makes the initialisation of a local static
  // thread-safe. Group 1 is the type and group 2 the params: "[vexa:abc:12]" gives "abc" and "12".
  static const RE2 pattern(R"(\[vexa:(\w+):([^\]]+)\])");
  return pattern;
}

// The loading text each known type's card shows until its script runs.
std::optional<std::string_view> LoadingText(std::string_view type) {
  if (type == model::kShortcodeEvent) return "活动卡片加载中...";
  if (type == model::kShortcodeGame) return "游戏卡片加载中...";
  if (type == model::kShortcodePoll) return "投票卡片加载中...";
  if (type == model::kShortcodeResource) return "资源卡片加载中...";
  return std::nullopt;
}

// Works in a single pass over the input, so the "&" of an entity it has just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c". Both quote characters are covered because the
// result stands inside a quoted attribute.
std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The placeholder for a known type; empty for an unknown one.
std::string RenderPlaceholder(std::string_view type, std::string_view params) {
  auto loading = LoadingText(type);
  if (!loading) return "";
  std::string out = R"(<div class="vexa-card" data-vexa-type=")";
  // The type goes in unescaped: it has just matched one of the fixed constants. The params are the
  // author's text and need escaping.
  out += type;
  out += R"(" data-vexa-id=")";
  out += EscapeHTML(params);
  out += R"("><span class="vexa-card-loading">)";
  out += *loading;
  out += "</span></div>";
  return out;
}

// The record of one match, or nullopt when its params are blank.
std::optional<model::Shortcode> ParseShortcode(std::string_view raw, std::string_view type,
                                               std::string_view params) {
  std::string_view trimmed = common::TrimSpace(params);
  if (trimmed.empty()) return std::nullopt;
  return model::Shortcode{std::string(raw), std::string(type), std::string(trimmed)};
}

}  // namespace

model::ShortcodeResult ShortcodeService::Process(std::string_view body) const {
  model::ShortcodeResult result;
  const RE2& pattern = ShortcodePattern();
  re2::StringPiece text(body.data(), body.size());
  re2::StringPiece groups[3];
  std::size_t pos = 0;
  // A match is never empty, so every round moves past at least one byte.
  while (pos < body.size() && pattern.Match(text, pos, body.size(), RE2::UNANCHORED, groups, 3)) {
    // With "hi [vexa:abc: 5 ] x" the match starts at 3 and is 14 bytes long: "hi " is copied and
    // pos becomes 17, leaving " x" for the tail.
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - body.data());
    result.processed_body.append(body.substr(pos, start - pos));
    const std::string_view raw(groups[0].data(), groups[0].size());
    pos = start + raw.size();

    std::string placeholder;
    auto code = ParseShortcode(raw, std::string_view(groups[1].data(), groups[1].size()),
                               std::string_view(groups[2].data(), groups[2].size()));
    if (code) placeholder = RenderPlaceholder(code->type, code->params);
    // Empty covers both refusals, blank params and an unknown type; the match then stays in the
    // text and is not recorded.
    if (placeholder.empty()) {
      result.processed_body.append(raw);
      continue;
    }
    result.processed_body += placeholder;
    result.shortcodes.push_back(std::move(*code));
  }
  // Copies what follows the last match, which is the whole body when there was none.
  if (pos < body.size()) result.processed_body.append(body.substr(pos));
  return result;
}

}  // namespace lv::posts
