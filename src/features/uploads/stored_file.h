// Writing an uploaded file into its directory so that readers never see a
// half-written file: the bytes go to a temporary name in the same
// directory, which is then renamed over the final name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lv::uploads {

// "创建存储目录失败" and friends: which step failed, for the caller's message.
extern const Error ErrCreateDirectory;
extern const Error ErrWriteTemporary;
extern const Error ErrRenameFile;

// Creates `dir` (mode 0755, parents too) when missing, then writes `bytes`
// as `dir`/`name` with mode 0644. A temporary file whose rename failed is
// removed. Two writers of one name: the later rename wins, whole.
[[nodiscard]] Result<void> StoreFile(const std::filesystem::path& dir, const std::string& name,
                                     std::string_view bytes);

}  // namespace lv::uploads
