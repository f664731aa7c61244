// libFuzzer target for the template engine. The input is split at NUL bytes
// into up to three files (a.html, b.html, c.html) so that extends, include
// and define across files are reached. Whatever compiles and links is
// rendered with a small fixed document full of hostile text. Besides
// crashes, hangs and sanitizer reports it checks one escaping property: a
// "<lvx" that only the data holds must never reach the output as markup
// unless the template used safeHTML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl/template_set.h"

namespace {

const nlohmann::json& Data() {
  static const nlohmann::json data = [] {
    nlohmann::json d = R"json({
      "s": "<lvx>\"'&`", "e": "", "n": 3, "neg": -7, "f": 2.5, "big": 18446744073709551615,
      "t": true, "nil": null, "url": "javascript:alert(1)", "zh": "你好世界",
      "xs": [1, "two", null, [3], {"k": "<lvx>"}],
      "m": {"a": 1, "b": "</script><lvx>", "c": [1, 2]},
      "nested": {"x": {"y": {"z": "<lvx>"}}}
    })json"_json;
    d["u"] =
        "a\xE2\x80\xA8"
        "b";  // U+2028
    return d;
  }();
  return data;
}

std::vector<std::string_view> SplitFiles(std::string_view input) {
  std::vector<std::string_view> files;
  while (files.size() < 2) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    files.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  files.push_back(input);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  static const char* const kNames[] = {"a.html", "b.html", "c.html"};
  std::vector<std::string_view> files = SplitFiles(input);

  lv::tmpl::TemplateSet set;
  set.SetLimits(lv::tmpl::RenderLimits{.max_depth = 8, .max_steps = 5000, .max_output = 256 << 10});
  for (size_t i = 0; i < files.size(); ++i) {
    if (!set.Parse(kNames[i], files[i])) return 0;
  }
  if (!set.Link()) return 0;

  const bool may_emit_markup = input.find("safeHTML") != std::string_view::npos ||
                               input.find("lvx") != std::string_view::npos;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string out;
    if (!set.Render(kNames[i], Data(), &out)) continue;
    if (!may_emit_markup && out.find("<lvx") != std::string::npos) std::abort();
  }
  return 0;
}
