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
  using Table = std::map<std::string, std::string>;  // path -> version

  // The table for "templates/<theme>" (`template_dir`): keys are
  // "/static/...", "/shared/static/..." and "/admin/static/...". Missing or
  // unreadable files and folders are skipped.
  static Table Scan(const std::string& template_dir);
  // Replaces the table in use. Logs the entry count.
  void Install(Table table);
  // Install(Scan(template_dir)).
  void Compute(const std::string& template_dir);

  // The version of `path` (exactly as a key: leading "/", no query), or "0".
  std::string AssetV(const std::string& path) const;

 private:
  mutable std::shared_mutex mu_;
  Table hashes_;  // guarded by mu_
};

}  // namespace lv::theme
