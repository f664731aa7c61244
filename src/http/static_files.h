// Serving files from disk: content type by extension, Last-Modified with
// If-Modified-Since, single byte ranges, HEAD, never a directory listing, and
// every requested path confined to its root directory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"

namespace lv::http {

// The file under `root` that `requested` names, after a lexical clean
// ("." and ".." resolved as if `requested` were rooted, so it cannot climb
// above the root). nullopt when the result is not `root` itself or inside it.
std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& root,
                                                  std::string_view requested);

// Answers with the regular file `file` (conditional and range requests
// honoured). Answers 404 with `not_found_body` when it is missing or not a
// regular file.
void ServeFile(Context& ctx, const std::filesystem::path& file,
               std::string_view not_found_body = "404 page not found");

// Where the files of a directory come from: the project, or members.
enum class FileTrust { kProject, kUploaded };

// A handler for "<prefix>/*filepath" serving the files under `root`. A path
// holding a control character (NUL included) is refused with 400. Uploaded
// files are served with a CSP that runs nothing.
Handler StaticDirectory(std::filesystem::path root, FileTrust trust = FileTrust::kProject);

// A handler for the active theme's static files: the root is computed per
// request from `theme_name()` ("templates/<theme>/static"), so a theme switch
// applies to the next request. A miss answers 404 with an empty body.
Handler ThemeStatic(std::function<std::string()> theme_name);

// The Content-Type for a file name by its extension.
std::string ContentTypeFor(std::string_view filename);

}  // namespace lv::http
