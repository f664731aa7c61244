#include "features/posts/excerpt.h"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "common/text_util.h"

namespace lv::posts {
namespace {

struct Strip {
  const char* pattern;
  const char* replacement;
};

// Applied in this order to every line: code first, so marks inside it go
// with it; images before links, so the "!" goes with the image.
constexpr std::array<Strip, 10> kStrips = {{
    {"(?s)```[^`]*```", ""},            // code fence opened and closed on the line
    {"`[^`]+`", ""},                    // inline code
    {R"(!\[.*?\]\(.*?\))", ""},         // image
    {R"(\[([^\]]*)\]\(.*?\))", "\\1"},  // link: keep its text
    {R"(^#{1,6}\s+)", ""},              // heading marks
    {R"(\*{1,3}|_{1,3}|~~)", ""},       // emphasis marks
    {R"(^>\s?)", ""},                   // quote mark
    {R"(^[\s]*[-*+]\s+)", ""},          // bullet
    {R"(^[\s]*\d+\.\s+)", ""},          // numbered item
    {R"(^[-*_]{3,}\s*$)", ""},          // rule line
}};

struct Compiled {
  std::unique_ptr<RE2> re;
  const char* replacement;
};

std::array<Compiled, kStrips.size()> Compile() {
  std::array<Compiled, kStrips.size()> out;
  RE2::Options opts;
  opts.set_log_errors(false);
  for (std::size_t i = 0; i < kStrips.size(); ++i) {
    out[i] = {std::make_unique<RE2>(kStrips[i].pattern, opts), kStrips[i].replacement};
  }
  return out;
}

const std::array<Compiled, kStrips.size()>& Patterns() {
  static const std::array<Compiled, kStrips.size()> patterns = Compile();
  return patterns;
}

}  // namespace

std::string PlainText(std::string_view markdown) {
  const auto& patterns = Patterns();
  std::string out;
  std::size_t start = 0;
  while (start <= markdown.size()) {
    std::size_t nl = markdown.find('\n', start);
    if (nl == std::string_view::npos) nl = markdown.size();
    std::string line(markdown.substr(start, nl - start));
    start = nl + 1;
    for (const auto& p : patterns) RE2::GlobalReplace(&line, *p.re, p.replacement);
    std::string_view kept = common::TrimSpace(line);
    if (kept.empty()) continue;
    if (!out.empty()) out += ' ';
    out += kept;
  }
  return out;
}

std::string MakeExcerpt(std::string_view markdown) {
  std::string out = PlainText(markdown);
  if (common::CodePointCount(out) <= kExcerptMaxChars) return out;
  std::string cut(common::CodePointPrefix(out, kExcerptMaxChars));
  cut += "...";
  return cut;
}

}  // namespace lv::posts
