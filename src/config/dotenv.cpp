#include "config/dotenv.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace lv::config {
namespace {

// Longest line read; a longer one ends the reading (like a scanner whose
// buffer is full), so a runaway file cannot make us hold it all in memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The next line without its newline; nullopt at the end of the file, on a
// read error or when the line exceeds kMaxLineBytes.
std::optional<std::string> ReadLine(std::FILE* file) {
  std::string line;
  for (;;) {
    const int ch = std::getc(file);
    if (ch == EOF) {
      if (std::ferror(file) || line.empty()) return std::nullopt;
      return line;  // last line without a newline
    }
    if (ch == '\n') return line;
    if (line.size() == kMaxLineBytes) return std::nullopt;
    line.push_back(static_cast<char>(ch));
  }
}

void ApplyLine(std::string_view raw) {
  auto entry = ParseDotEnvLine(raw);
  if (!entry) return;
  const auto& [key, value] = *entry;
  const char* current = std::getenv(key.c_str());
  if (current != nullptr && *current != '\0') return;
  // A name the environment refuses is skipped like any other bad line.
  (void)::setenv(key.c_str(), value.c_str(), /*overwrite=*/1);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> ParseDotEnvLine(std::string_view raw) {
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string key(Trim(line.substr(0, eq)));
  std::string value(Trim(line.substr(eq + 1)));
  // A NUL would silently cut the name or value short in setenv.
  if (key.empty() || key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return std::pair{std::move(key), std::move(value)};
}

void LoadDotEnv(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return;
  while (auto line = ReadLine(file.get())) ApplyLine(*line);
}

}  // namespace lv::config
