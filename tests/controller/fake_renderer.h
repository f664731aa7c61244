// A template renderer for handler tests: records each template name and its
// data, and writes "page".
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "http/context.h"

namespace lv::testing {

class FakeRenderer final : public http::HtmlRenderer {
 public:
  Result<void> Render(const std::string& name, const nlohmann::json& data,
                      std::string* out) const override {
    calls.push_back({name, data});
    *out += "page";
    return {};
  }
  mutable std::vector<std::pair<std::string, nlohmann::json>> calls;
};

}  // namespace lv::testing
