// A temporary directory removed with its contents on destruction, with
// helpers to write fixture files into it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to path()/relative, creating parent directories.
  std::filesystem::path Write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lv::testing
