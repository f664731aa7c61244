// A template renderer for handler tests: records each template name and its
// data (with the shared base values merged in), and writes "page". Requests
// render from several threads; tests read `calls` once they are answered.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "http/context.h"

namespace lv::testing {

class FakeRenderer final : public http::HtmlRenderer {
 public:
  Result<void> Render(const std::string& name, const nlohmann::json& data,
                      const nlohmann::json* base, std::string* out) const override {
    nlohmann::json seen = base != nullptr ? *base : nlohmann::json::object();
    for (const auto& [key, value] : data.items()) seen[key] = value;
    std::lock_guard lock(mu_);
    calls.push_back({name, seen});
    *out += "page";
    return {};
  }
  mutable std::vector<std::pair<std::string, nlohmann::json>> calls;  // guarded by mu_ while serving

 private:
  mutable std::mutex mu_;
};

}  // namespace lv::testing
