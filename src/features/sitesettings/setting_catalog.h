// The site settings the owner may write, each with the form its value must
// take and the value readers use when none is stored. A key outside this
// catalogue is refused: a mistyped key would be stored and read by nobody.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lv::config {
struct Config;
}

namespace lv::sitesettings {

enum class SettingKind { kText, kLongText, kURL, kEmail, kYear, kBool, kPositiveInt, kStrength, kTheme };

struct SettingSpec {
  std::string key;
  SettingKind kind;
  std::string default_value;  // as text, what readers use without a stored value
};

// Every writable setting, defaults taken from `cfg` where the configuration
// gives them.
std::vector<SettingSpec> SettingCatalog(const config::Config& cfg);

// "未知的设置项"
extern const Error ErrUnknownSetting;

// The value to store for `spec` (booleans as "true"/"false"), or a refusal
// naming what is wrong. Theme names are checked by the caller against the
// themes on disk.
[[nodiscard]] Result<std::string> CheckValue(const SettingSpec& spec, const std::string& value);

}  // namespace lv::sitesettings
