/*
 * Walks the three static folders, turns the bytes of each readable script and style into a short
 * checksum text, and swaps the finished table in under the writer lock. Scan uses no shared state,
 * so the file reading is over before Install locks and AssetV readers wait only for the swap.
 */
#include "theme/asset_hashes.h"

#include <fmt/core.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/log.h"

namespace lv::theme {
namespace fs = std::filesystem;

namespace {

void HashFolder(const fs::path& dir, const std::string& prefix, AssetHashes::Table* out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& file = it->path();
    std::string ext = file.extension().string();
    if ((ext != ".js" && ext != ".css") || !it->is_regular_file(ec)) continue;
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    // The text is not padded: 0x0000abcd is stored as "abcd". An empty file has CRC 0, hence "0",
    // which AssetV also returns for an unknown path.
    uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string key = prefix + "/" + file.lexically_relative(dir).generic_string();
    (*out)[key] = fmt::format("{:x}", crc);
  }
}

}  // namespace

AssetHashes::Table AssetHashes::Scan(const std::string& template_dir) {
  Table fresh;
  fs::path theme(template_dir);
  // The shared and admin folders are siblings of the theme's: "templates/blue" gives "templates".
  fs::path parent = theme.parent_path();
  HashFolder(theme / "static", "/static", &fresh);
  HashFolder(parent / "shared" / "static", "/shared/static", &fresh);
  HashFolder(parent / "admin" / "static", "/admin/static", &fresh);
  return fresh;
}

void AssetHashes::Install(Table table) {
  // Counted first, because the swap leaves the old entries in `table`; they are freed after the
  // lock is released.
  std::size_t count = table.size();
  {
    std::unique_lock lock(mu_);
    hashes_.swap(table);
  }
  log::Printf("[AssetHashes] computed {} file hashes", count);
}

void AssetHashes::Compute(const std::string& template_dir) { Install(Scan(template_dir)); }

std::string AssetHashes::AssetV(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = hashes_.find(path);
  return it == hashes_.end() ? "0" : it->second;
}

}  // namespace lv::theme
