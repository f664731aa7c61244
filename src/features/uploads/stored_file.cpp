/*
 * Puts bytes under their final name in one step, by way of a temporary file in the same directory.
 * StoreFile makes sure of the directory, writes and closes the temporary file, and only then
 * renames it; a failure after the file was opened removes it again.
 */
#include "features/uploads/stored_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace lv::uploads {

const Error ErrCreateDirectory("创建存储目录失败");
const Error ErrWriteTemporary("写入临时文件失败");
const Error ErrRenameFile("保存文件失败");

namespace {

namespace fs = std::filesystem;

Result<void> EnsureDirectory(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  fs::create_directories(dir, ec);
  // Another request may have created the directory in the meantime, so an error counts only if it
  // is still not there.
  if (ec && !fs::is_directory(dir)) return Fail(ErrCreateDirectory);
  fs::permissions(dir, fs::perms(0755), ec);  // best effort: the umask may differ
  return {};
}

// A temporary name no other writer of this process uses at the same time.
std::string TemporaryName(const std::string& name) {
  static std::atomic<unsigned long> counter{0};
  return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<void> StoreFile(const fs::path& dir, const std::string& name, std::string_view bytes) {
  if (auto ok = EnsureDirectory(dir); !ok) return ok;
  const fs::path temp = dir / TemporaryName(name);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(ErrWriteTemporary);
  // The umask can narrow the mode given to open, so it is set again here.
  bool written = WriteAll(fd, bytes) && ::fchmod(fd, 0644) == 0;
  // close stands first so that it runs even after a failed write.
  written = (::close(fd) == 0) && written;
  std::error_code ec;
  if (!written) {
    fs::remove(temp, ec);
    return Fail(ErrWriteTemporary);
  }
  fs::rename(temp, dir / name, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail(ErrRenameFile);
  }
  return {};
}

}  // namespace lv::uploads
