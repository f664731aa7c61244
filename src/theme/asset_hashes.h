// Version texts for script and style URLs, so browsers fetch a changed file:
// the lower-case hex CRC-32 of each .js and .css file of the active theme's
// static folder, the shared static folder and the back-office static folder.
// Rebuilt at start-up and on a theme switch; read by every page render.
#pragma once

#include <map>
#include <shared_mutex>
#include <string>

namespace lv::theme {

class AssetHashes {
 public:
  // Rebuilds the table for "templates/<theme>" (`template_dir`): keys are
  // "/static/...", "/shared/static/..." and "/admin/static/...". Missing or
  // unreadable files and folders are skipped. Logs the entry count.
  void Compute(const std::string& template_dir);

  // The version of `path` (exactly as a key: leading "/", no query), or "0".
  std::string AssetV(const std::string& path) const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, std::string> hashes_;  // guarded by mu_
};

}  // namespace lv::theme
