/*
 * Finds the themes on disk by reading the theme.json in each subdirectory. DiscoverThemes lists
 * the root and leaves out directories whose descriptor ReadDescriptor rejects, so one broken theme
 * does not hide the others. IsThemeDirName is a check on the text alone and does not look at the
 * disk.
 */
#include "theme/theme_info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lv::theme {
namespace fs = std::filesystem;

namespace {

std::optional<ThemeInfo> ReadDescriptor(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  ThemeInfo info;
  // Returns false only for a value of the wrong type; an absent or null key counts as success and
  // leaves the text empty. A single wrong type, such as a numeric "version", rejects the whole
  // descriptor.
  auto field = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  if (!field("name", &info.Name) || !field("display_name", &info.DisplayName) ||
      !field("version", &info.Version) || !field("author", &info.Author) ||
      !field("description", &info.Description)) {
    return std::nullopt;
  }
  return info;
}

}  // namespace

bool IsThemeDirName(const std::string& name) {
  // A NUL is refused as well, since system calls would end the path there.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

Result<std::vector<ThemeInfo>> DiscoverThemes(const std::string& root_dir) {
  std::error_code ec;
  fs::directory_iterator it(root_dir, ec);
  if (ec) return Fail("读取主题目录失败: " + ec.message());
  std::vector<ThemeInfo> themes;
  for (const auto& entry : it) {
    if (!entry.is_directory(ec)) continue;
    auto info = ReadDescriptor(entry.path() / "theme.json");
    if (!info) continue;
    // Taken from the disk, so it still locates the theme when "name" in theme.json differs.
    info->Dir = entry.path().filename().string();
    themes.push_back(std::move(*info));
  }
  std::sort(themes.begin(), themes.end(),
            [](const ThemeInfo& a, const ThemeInfo& b) { return a.Name < b.Name; });
  return themes;
}

}  // namespace lv::theme
