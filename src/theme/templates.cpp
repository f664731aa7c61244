/*
 * Compiles a theme's pages and the back office's into one linked template set and publishes it
 * through an atomic shared pointer. Load does the slow and fallible work on local values: it scans
 * the asset versions, then parses and links the templates. Only after that does it replace what
 * renders use, so rendering goes on with the current set while a new one is built.
 */
#include "theme/templates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "model/display_names.h"
#include "theme/theme_info.h"
#include "tmpl/template_set.h"

namespace lv::theme {
namespace fs = std::filesystem;

namespace {

Result<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("读取模板失败: " + file.string());
  std::stringstream text;
  // An empty file sets the fail bit on `text`, but str() still returns "", so it loads as an empty
  // template and not as an error.
  text << in.rdbuf();
  return text.str();
}

// The ".html" files below `dir`, in lexical order of their relative paths.
Result<std::vector<fs::path>> HtmlFiles(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail("模板目录不存在: " + dir.string());
  std::vector<fs::path> files;
  // Unlike the asset scan, which keeps what it has gathered, an error while listing fails the
  // load.
  fs::recursive_directory_iterator it(dir, ec);
  if (ec) return Fail("读取模板目录失败: " + dir.string() + ": " + ec.message());
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Fail("读取模板目录失败: " + dir.string() + ": " + ec.message());
    if (it->path().extension() == ".html" && it->is_regular_file(ec)) {
      files.push_back(it->path().lexically_relative(dir));
    }
  }
  // Directory order is unspecified; sorting fixes the parse order, and with it which error is
  // reported first. Whole path texts are compared, so "a-b.html" comes before "a/b.html" ('-'
  // sorts below '/').
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.generic_string() < b.generic_string();
  });
  return files;
}

void AddProjectFunctions(tmpl::TemplateSet& set, const AssetHashes& assets) {
  set.AddFunction("assetV", [&assets](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
    if (args.size() != 1 || !args[0].is_text()) return Fail("assetV 需要一个文本参数");
    return tmpl::Value::Text(assets.AssetV(std::string(args[0].text())));
  });
  set.AddFunction("declarationLabel", [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
    if (args.size() != 1) return Fail("declarationLabel 需要一个参数");
    // A value that is not text is looked up as an empty code, where assetV would refuse it.
    std::string_view code = args[0].is_text() ? args[0].text() : std::string_view();
    return tmpl::Value::Text(model::DeclarationLabel(code));
  });
}

}  // namespace

std::vector<TemplateRoot> ThemeRoots(const std::string& theme) {
  return {{"templates/" + theme + "/html", ""}, {"templates/admin/html", "admin/"}};
}

Result<std::shared_ptr<const tmpl::TemplateSet>> LoadTemplates(
    const std::vector<TemplateRoot>& roots, const AssetHashes& assets) {
  auto set = std::make_shared<tmpl::TemplateSet>();
  AddProjectFunctions(*set, assets);
  for (const auto& root : roots) {
    fs::path dir = fs::path(root.Dir).lexically_normal();
    auto files = HtmlFiles(dir);
    if (!files) return Fail(files.error());
    for (const auto& rel : *files) {
      auto text = ReadFile(dir / rel);
      if (!text) return Fail(text.error());
      if (auto ok = set->Parse(root.Prefix + rel.generic_string(), *text); !ok) {
        return Fail(ok.error());
      }
    }
  }
  // Linking waits for every root, since an include or extends may name a template parsed later.
  if (auto ok = set->Link(); !ok) return Fail(ok.error());
  return std::shared_ptr<const tmpl::TemplateSet>(std::move(set));
}

Result<void> ThemeTemplates::Load(const std::string& theme) {
  // Checked before the name is joined to any path, so "../x" fails without touching the disk.
  if (!IsThemeDirName(theme)) return Fail("主题名称无效: " + theme);
  // Templates read the versions when they render, not when they compile:
  // the new table can wait until the new set is known to be good.
  AssetHashes::Table versions = AssetHashes::Scan("templates/" + theme);
  auto set = LoadTemplates(ThemeRoots(theme), assets_);
  if (!set) return Fail(set.error());
  assets_.Install(std::move(versions));
  set_.store(std::move(*set));
  return {};
}

Result<void> ThemeTemplates::Reload(const std::string& theme) {
  log::Printf("切换主题: {}", theme);
  return Load(theme);
}

Result<void> ThemeTemplates::Render(const std::string& name, const nlohmann::json& data,
                                    const nlohmann::json* base, std::string* out) const {
  // This copy keeps the set alive until the render returns, even if Load replaces it meanwhile. It
  // is null until a first Load succeeds.
  std::shared_ptr<const tmpl::TemplateSet> set = set_.load();
  if (!set) return Fail("模板尚未加载");
  return set->Render(name, data, out, base);
}

}  // namespace lv::theme
