/*
 * Turns a request path into a file on disk and answers with its bytes. Both handler factories
 * reject control characters, resolve the path with ConfinedPath and hand the result to ServeFile,
 * which sets headers on the shared Context and then settles on 200, 206, 304, 404 or 416.
 * ServeFile does no confinement of its own, so a caller must resolve a requested path first.
 * Between requests a handler keeps only what it captured: a root and trust level, or the theme
 * callback.
 */
#include "http/static_files.h"

#include <absl/time/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "http/byte_range.h"

namespace lv::http {
namespace fs = std::filesystem;

namespace {

// "/a/./b/../c" -> "/a/c"; a rooted path never climbs above "/".
std::string CleanRooted(std::string_view requested) {
  std::vector<std::string_view> parts;
  std::string_view rest = requested;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    // With no further slash the rest becomes empty and the loop ends, so "a/" and "a" clean to the
    // same path.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // With nothing left to pop, ".." is simply dropped: "a/../../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  // The slash is there even when no parts remain, which is what lets ConfinedPath call substr(1)
  // on the result.
  std::string out = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "/";
    out += parts[i];
  }
  return out;
}

// Shared by writing and parsing, so a Last-Modified value parses back to the same second when a
// browser returns it.
constexpr const char* kHttpDate = "%a, %d %b %Y %H:%M:%S GMT";

std::string HttpDate(fs::file_time_type t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  // HTTP dates carry whole seconds: 12:00:05.9 goes out as 12:00:05.
  auto secs = std::chrono::time_point_cast<std::chrono::seconds>(sys);
  return absl::FormatTime(kHttpDate, absl::FromChrono(secs), absl::UTCTimeZone());
}

// Text that does not match the format gives nullopt, so ServeFile skips the condition instead of
// failing the request.
std::optional<absl::Time> ParseHttpDate(std::string_view text) {
  absl::Time t;
  std::string err;
  if (!absl::ParseTime(kHttpDate, std::string(text), absl::UTCTimeZone(), &t, &err)) {
    return std::nullopt;
  }
  return t;
}

bool ReadSlice(const fs::path& file, std::uint64_t offset, std::uint64_t length, std::string* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  out->resize(length);
  in.read(out->data(), static_cast<std::streamsize>(length));
  // A short read counts as failure, for instance when the file shrank after its size was taken. A
  // length of zero succeeds, so an empty file gets an empty body.
  return static_cast<std::uint64_t>(in.gcount()) == length;
}

}  // namespace

std::string ContentTypeFor(std::string_view filename) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
  };
  // Only the text from the last dot counts: "app.min.js" is looked up as ".js".
  auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(filename.substr(dot));
  // tolower is undefined for negative values, which a plain char above 0x7f can be, hence the cast
  // to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::optional<fs::path> ConfinedPath(const fs::path& root, std::string_view requested) {
  std::error_code ec;
  fs::path abs_root = fs::absolute(root, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::string clean = CleanRooted(requested);
  // The leading slash must go before joining: appending an absolute path with "/" would replace
  // the root instead of extending it.
  fs::path joined = fs::absolute(root / clean.substr(1), ec).lexically_normal();
  if (ec) return std::nullopt;
  std::string r = abs_root.string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  std::string j = joined.string();
  while (j.size() > 1 && j.back() == '/') j.pop_back();
  // The added slash ends the prefix at a directory boundary: with root /srv/www, /srv/www2/x does
  // not match. The root itself passes here and gets its 404 from ServeFile, being no regular file.
  if (j == r || j.starts_with(r + "/")) return fs::path(j);
  return std::nullopt;
}

namespace {

// NUL and other control characters never name a file: "app.js%00.html"
// must not pass as an HTML file.
bool HasControlCharacters(std::string_view path) {
  // Taking unsigned char keeps UTF-8 bytes from 0x80 up out of the "below 0x20" test; as negative
  // chars they would be refused.
  return std::any_of(path.begin(), path.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

// The order of steps matters: the date check comes before the range, so a 304 wins over a Range
// header, and the contents are read last, so neither 304 nor 416 opens the file.
void ServeFile(Context& ctx, const fs::path& file, std::string_view not_found_body) {
  // The type comes from the extension only; the browser may not guess.
  ctx.SetHeader("X-Content-Type-Options", "nosniff");
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) {
    ctx.String(404, std::string(not_found_body));
    return;
  }
  std::uint64_t size = fs::file_size(file, ec);
  auto mtime = fs::last_write_time(file, ec);
  if (ec) {
    ctx.String(404, std::string(not_found_body));
    return;
  }
  std::string last_modified = HttpDate(mtime);
  ctx.SetHeader("Last-Modified", last_modified);
  ctx.SetHeader("Accept-Ranges", "bytes");

  const Request& req = ctx.request();
  if (auto since = ParseHttpDate(req.Header("If-Modified-Since"))) {
    // The file time is read back from the header text so both sides are whole seconds. A raw time
    // of 12:00:05.9 would look newer than the 12:00:05 the browser returns, and no 304 would be
    // sent.
    auto modified = ParseHttpDate(last_modified);
    if (modified && *modified <= *since) {
      ctx.response().headers.erase(
          std::remove_if(
              ctx.response().headers.begin(), ctx.response().headers.end(),
              [](const HeaderField& h) { return EqualsIgnoreCase(h.name, "Accept-Ranges"); }),
          ctx.response().headers.end());
      ctx.Status(304);
      ctx.response().body.clear();
      return;
    }
  }

  std::string content_type = ContentTypeFor(file.filename().string());
  ByteRange range{0, size};
  int code = 200;
  std::string_view range_header = req.Header("Range");
  // If-Range with a date that no longer matches means: send everything.
  std::string_view if_range = req.Header("If-Range");
  // If-Range is compared as exact text, so an entity tag or the same date written differently also
  // leads to the whole file.
  if (!range_header.empty() && (if_range.empty() || if_range == last_modified)) {
    switch (ParseRange(range_header, size, &range)) {
      case RangeKind::kNone:
        range = {0, size};
        break;
      case RangeKind::kOne:
        code = 206;
        // The end position is inclusive: first 0 and length 500 of a 1234-byte file give "bytes
        // 0-499/1234".
        ctx.SetHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                           std::to_string(range.first + range.length - 1) + "/" +
                                           std::to_string(size));
        break;
      case RangeKind::kUnsatisfiable:
        ctx.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        ctx.String(416, "invalid range: failed to overlap");
        return;
    }
  }

  std::string body;
  if (!ReadSlice(file, range.first, range.length, &body)) {
    ctx.String(404, std::string(not_found_body));
    return;
  }
  ctx.String(code, std::move(body), content_type);
}

Handler StaticDirectory(fs::path root, FileTrust trust) {
  return [root = std::move(root), trust](Context& ctx) {
    if (HasControlCharacters(ctx.Param("filepath"))) return ctx.String(400, "400 Bad Request");
    // Set before the path is resolved, so a 404 for an uploaded file carries the policy too.
    if (trust == FileTrust::kUploaded) {
      // A member's file is data: even opened directly it runs nothing.
      ctx.SetHeader("Content-Security-Policy", "default-src 'none'; sandbox");
    }
    auto file = ConfinedPath(root, ctx.Param("filepath"));
    if (!file) {
      ctx.String(404, "404 page not found");
      return;
    }
    ServeFile(ctx, *file);
  };
}

Handler ThemeStatic(std::function<std::string()> theme_name) {
  return [theme_name = std::move(theme_name)](Context& ctx) {
    // Read once per request into a local, so the checks and the path below use the same name even
    // if the theme switches meanwhile.
    std::string theme = theme_name();
    // A theme is one directory under templates/, never a path.
    if (theme.empty() || theme == "." || theme == ".." ||
        theme.find_first_of("/\\") != std::string::npos) {
      ctx.String(404, "");
      return;
    }
    if (HasControlCharacters(ctx.Param("filepath"))) return ctx.String(400, "");
    // This root is relative; ConfinedPath makes it absolute against the process's working
    // directory.
    fs::path root = fs::path("templates") / theme / "static";
    auto file = ConfinedPath(root, ctx.Param("filepath"));
    if (!file) {
      ctx.String(404, "");
      return;
    }
    ServeFile(ctx, *file, "");
  };
}

}  // namespace lv::http
