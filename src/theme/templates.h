// Loading the page templates of a theme and swapping them while the server
// runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/context.h"
#include "theme/asset_hashes.h"

namespace lv::tmpl {
class TemplateSet;
}

namespace lv::theme {

// A directory of templates and the text put before each template's name.
struct TemplateRoot {
  std::string Dir;
  std::string Prefix;
};

// One template set from every ".html" file below each root, in order, named
// Prefix + the file's path under its root ("posts/show.html",
// "admin/site-settings/brand.html"). The first error (a missing root, an
// unreadable file, a template that does not compile) fails the whole load.
// `assets` answers the templates' assetV calls and must outlive the set.
[[nodiscard]] Result<std::shared_ptr<const tmpl::TemplateSet>> LoadTemplates(
    const std::vector<TemplateRoot>& roots, const AssetHashes& assets);

// The two roots of a theme: its html/ folder, then the back office's.
std::vector<TemplateRoot> ThemeRoots(const std::string& theme);

// The active template set, replaced atomically: a render uses either the
// old set or the new one in full.
class ThemeTemplates final : public http::HtmlRenderer {
 public:
  explicit ThemeTemplates(AssetHashes& assets) : assets_(assets) {}

  // Start-up: asset versions and templates of `theme`. Both are installed
  // only once every template compiled; on failure the ones in use stay.
  [[nodiscard]] Result<void> Load(const std::string& theme);
  // The theme switch: logs, then loads as Load does.
  [[nodiscard]] Result<void> Reload(const std::string& theme);

  Result<void> Render(const std::string& name, const nlohmann::json& data,
                      const nlohmann::json* base, std::string* out) const override;

 private:
  AssetHashes& assets_;
  std::atomic<std::shared_ptr<const tmpl::TemplateSet>> set_;
};

}  // namespace lv::theme
