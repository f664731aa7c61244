// libFuzzer target for form bodies (multipart and URL-encoded). The input
// is a Content-Type line, then the body. Properties: every part lies within
// the body (no value longer than the body), and a multipart file's name
// and field are what the headers said, never holding a line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  auto split = input.find('\n');
  lv::http::Request req;
  req.method = "POST";
  req.path = "/upload";
  std::string content_type(split == std::string_view::npos ? input : input.substr(0, split));
  if (content_type.empty()) content_type = "multipart/form-data; boundary=b";
  req.headers.push_back({"Content-Type", content_type});
  req.body = split == std::string_view::npos ? "" : std::string(input.substr(split + 1));
  auto form = lv::http::ParseForm(req);
  if (!form) return 0;
  for (const auto& [name, value] : form->fields) {
    if (name.size() > req.body.size() || value.size() > req.body.size()) __builtin_trap();
  }
  for (const auto& file : form->files) {
    if (file.data.size() > req.body.size()) __builtin_trap();
    if (file.filename.find_first_of("\r\n") != std::string::npos ||
        file.field.find_first_of("\r\n") != std::string::npos) {
      __builtin_trap();
    }
    if (form->File(file.field) == nullptr) __builtin_trap();
  }
  return 0;
}
