// Form bodies: application/x-www-form-urlencoded and multipart/form-data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"

namespace lv::http {

struct FormFile {
  std::string field;     // the form field name
  std::string filename;  // as sent by the browser; never trust it as a path
  std::string content_type;
  std::string data;
};

struct Form {
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<FormFile> files;

  // The first value of a field, or nullopt.
  std::optional<std::string> Value(std::string_view name) const;
  // The first file of a field, or nullptr.
  const FormFile* File(std::string_view name) const;
};

// Parses the request body by its Content-Type. Other content types, or a
// malformed body, give nullopt.
std::optional<Form> ParseForm(const Request& request);

}  // namespace lv::http
