// .env support: KEY=VALUE lines that pre-seed the process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lv::config {

// Sets environment variables from the KEY=VALUE lines of `path`.
//
// Each line is trimmed; empty lines and lines starting with "#" are skipped,
// as are lines without "=". The line splits at the first "="; key and value
// are trimmed and taken literally (quotes, escapes, "export" and "$VAR" have
// no meaning). A variable is set only when the environment holds no
// non-empty value for it, so the real environment wins, and a later line
// for the same key does not replace an earlier non-empty one.
//
// A missing or unreadable file is ignored; reading stops silently at a line
// longer than 64 KiB or at a read error. Lines with an empty key or a name
// the environment cannot hold are skipped.
//
// Not thread-safe (setenv): call before other threads start.
void LoadDotEnv(const std::string& path);

// One line as LoadDotEnv reads it: the trimmed key and value, or nullopt for
// a line it skips.
std::optional<std::pair<std::string, std::string>> ParseDotEnvLine(std::string_view line);

}  // namespace lv::config
