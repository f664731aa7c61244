// Themes on disk: a theme is a directory under templates/ with a
// theme.json descriptor, page templates under html/ and static files.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace lv::theme {

struct ThemeInfo {
  std::string Dir;  // the directory's name, whatever theme.json says
  std::string Name;
  std::string DisplayName;
  std::string Version;
  std::string Author;
  std::string Description;
};

// The themes under `root_dir`, sorted by Name (bytewise). Directories whose
// theme.json is missing or not a JSON object are not themes. Fails only
// when `root_dir` itself cannot be listed.
[[nodiscard]] Result<std::vector<ThemeInfo>> DiscoverThemes(const std::string& root_dir);

// True for a plain directory name (no separators, not "." or ".."), the only
// form a theme name may take before it is joined to a path.
bool IsThemeDirName(const std::string& name);

}  // namespace lv::theme
