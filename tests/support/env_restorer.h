// Saves the named environment variables and puts them back (set or unset)
// on destruction, so whatever a test or the code under test did to them is
// undone.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lv::testing {

class EnvRestorer {
 public:
  using OptText = std::optional<std::string>;

  explicit EnvRestorer(const std::vector<std::string>& names) {
    for (const auto& name : names) saved_.emplace(name, Get(name));
  }
  ~EnvRestorer() {
    for (const auto& [name, value] : saved_) Put(name, value);
  }
  EnvRestorer(const EnvRestorer&) = delete;
  EnvRestorer& operator=(const EnvRestorer&) = delete;

  static OptText Get(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? OptText(value) : std::nullopt;
  }
  static void Put(const std::string& name, const OptText& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, OptText> saved_;
};

}  // namespace lv::testing
