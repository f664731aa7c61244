/*
 * Builds each line with its time prefix before taking the lock, then passes it to the sink or
 * writes it to stderr while holding the lock. The mutex and the sink are function-local statics,
 * so they exist by the first call, even during static initialization.
 */
#include "base/log.h"

#include <absl/time/clock.h>
#include <absl/time/time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/local_time.h"

namespace lv::log {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mu;
  return mu;
}
// Guarded by SinkMutex().
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

void Line(std::string_view message) {
  std::string line = absl::FormatTime("%Y/%m/%d %H:%M:%S ", absl::Now(), LocalZone());
  line.append(message);
  std::lock_guard lock(SinkMutex());
  if (Sink()) {
    // Runs with the mutex held, so a sink that calls Line itself would lock it twice.
    Sink()(line);
    return;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Fatal(std::string_view message) {
  Line(message);
  std::fflush(stdout);
  std::exit(1);
}

void SetSinkForTesting(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

std::string Redacted(std::string_view id) { return std::string(id.substr(0, 16)) + "..."; }

std::string Quote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up do not turn negative and match ch < 0x20; UTF-8 text
  // passes through unchanged.
  for (unsigned char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          out += fmt::format("\\x{:02x}", ch);
        } else {
          out.push_back(static_cast<char>(ch));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace lv::log
