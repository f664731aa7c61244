// multipart/form-data bodies for upload requests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lv::testing {

// The first three go into the part's headers unescaped, so they must hold no quotes or line
// breaks; data may contain zero bytes.
struct MultipartFile {
  std::string field;
  std::string filename;
  std::string content_type;
  std::string data;
};

// Field and File append finished parts in call order and return the object for chaining.
class Multipart {
 public:
  static constexpr char kBoundary[] = "----lvTestBoundary7MA4YWxkTrZu0gW";

  Multipart& Field(const std::string& name, const std::string& value) {
    body_ += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
             "\"\r\n\r\n" + value + "\r\n";
    return *this;
  }
  Multipart& File(const MultipartFile& f) {
    body_ += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
             f.field + "\"; filename=\"" + f.filename + "\"\r\nContent-Type: " + f.content_type +
             "\r\n\r\n" + f.data + "\r\n";
    return *this;
  }
  // The closing boundary is added to a copy, so more parts can still follow a call.
  std::string Body() const { return body_ + "--" + kBoundary + "--\r\n"; }
  static std::string ContentType() {
    return std::string("multipart/form-data; boundary=") + kBoundary;
  }

 private:
  std::string body_;
};

}  // namespace lv::testing
