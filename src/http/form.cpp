/*
 * Reads a form body into name and value fields and uploaded files. ParseForm picks the parser from
 * the Content-Type; the URL-encoded one cuts at '&' and '=', the multipart one walks from
 * delimiter to delimiter and uses HeaderParam for both the boundary and the names of a part.
 * Either parser gives up on the whole body at the first malformed piece it detects, so a caller
 * gets no partial form. Fields and files keep body order, which is what makes the lookups in Form
 * return the first of a name.
 */
#include "http/form.h"

namespace lv::http {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// The value of `name=` (optionally quoted) in a header such as
// `form-data; name="a"; filename="b.png"`.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view part = Trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    auto eq = part.find('=');
    if (eq == std::string_view::npos || !EqualsIgnoreCase(Trim(part.substr(0, eq)), name)) continue;
    std::string_view v = Trim(part.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
  return std::nullopt;
}

std::optional<Form> ParseUrlEncoded(std::string_view body) {
  Form form;
  while (!body.empty()) {
    auto amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or after a final '&', are skipped rather than read as a field
    // with an empty name.
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                              : PercentDecode(pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    form.fields.emplace_back(std::move(*key), std::move(*value));
  }
  return form;
}

std::optional<Form> ParseMultipart(std::string_view body, std::string_view content_type) {
  auto boundary = HeaderParam(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  Form form;
  // Text before the first delimiter is skipped. From here on, each pass of the loop starts with
  // pos just past a delimiter, where "--" ends the form and CRLF opens a part.
  auto pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delimiter.size();
  while (true) {
    if (body.substr(pos, 2) == "--") return form;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos) return std::nullopt;
    std::string_view headers = body.substr(pos, headers_end - pos);
    // The CRLF before a delimiter belongs to the delimiter, not the data. For boundary x and the
    // body "--x", CRLF, "A: b", CRLF CRLF, "hi", CRLF, "--x--", headers_end is 9 and next is 15,
    // so data has 15 - 9 - 4 = 2 bytes, and pos becomes 15 + 2 + 3 = 20, at the closing "--".
    auto next = body.find("\r\n" + delimiter, headers_end + 4);
    if (next == std::string_view::npos) return std::nullopt;
    std::string_view data = body.substr(headers_end + 4, next - headers_end - 4);

    std::string disposition, type;
    while (!headers.empty()) {
      auto eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      // A bare CR or LF inside a part's header is malformed, and would
      // carry a line break into a file or field name.
      if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view name = Trim(line.substr(0, colon));
      std::string_view value = Trim(line.substr(colon + 1));
      if (EqualsIgnoreCase(name, "Content-Disposition")) disposition = value;
      if (EqualsIgnoreCase(name, "Content-Type")) type = value;
    }
    auto field = HeaderParam(disposition, "name");
    // A part without a name is dropped without failing the form.
    if (field) {
      // The presence of filename decides, even when it is empty, so a part with filename="" still
      // lands in files.
      if (auto filename = HeaderParam(disposition, "filename")) {
        form.files.push_back({*field, *filename, type, std::string(data)});
      } else {
        form.fields.emplace_back(*field, std::string(data));
      }
    }
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace

std::optional<std::string> Form::Value(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return v;
  }
  return std::nullopt;
}

const FormFile* Form::File(std::string_view name) const {
  for (const auto& f : files) {
    if (f.field == name) return &f;
  }
  return nullptr;
}

std::optional<Form> ParseForm(const Request& request) {
  std::string_view type = request.Header("Content-Type");
  // Only the prefix is compared because parameters such as charset may follow the type.
  if (StartsWithIgnoreCase(type, "application/x-www-form-urlencoded")) {
    return ParseUrlEncoded(request.body);
  }
  if (StartsWithIgnoreCase(type, "multipart/form-data")) {
    return ParseMultipart(request.body, type);
  }
  return std::nullopt;
}

}  // namespace lv::http
