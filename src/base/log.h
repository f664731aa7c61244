// The standard logger: one line per message on standard error, prefixed
// with the local date and time ("2006/01/02 15:04:05 "). Messages name their
// component in brackets, e.g. "[SiteSettings] Set OK ...".
//
// Never pass a full session id, a token or a password to these functions.
// Thread-safe: lines from different threads never interleave.
#pragma once

#include <fmt/core.h>

#include <functional>
#include <string>
#include <string_view>

namespace lv::log {

// Writes one line (a newline is added).
void Line(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Line(fmt::format(format, std::forward<Args>(args)...));
}

// Writes the line, then ends the process with status 1.
[[noreturn]] void Fatal(std::string_view message);

template <class... Args>
[[noreturn]] void Fatalf(fmt::format_string<Args...> format, Args&&... args) {
  Fatal(fmt::format(format, std::forward<Args>(args)...));
}

// Redirects every finished line (prefix included, no newline) to `sink`
// instead of standard error; an empty function restores standard error.
// For tests that inspect what was logged.
void SetSinkForTesting(std::function<void(std::string_view)> sink);

// The first 16 characters of a secret identifier followed by "...", the only
// form in which session ids may appear in a log line.
std::string Redacted(std::string_view id);

// Quotes text as a double-quoted literal with escapes (the %q format).
std::string Quote(std::string_view text);

}  // namespace lv::log
