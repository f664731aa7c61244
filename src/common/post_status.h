// Display names of post states and the Markdown image pattern.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "model/display_names.h"

namespace re2 {
class RE2;
}

namespace lv::common {

// posts.status -> display name ("草稿", "待审核", "已发布", "已退回", "已锁定").
const model::CodeNames& PostStatusDisplayNames();

// The same table as the JSON object pages receive as StatusNames.
const nlohmann::json& PostStatusNamesJSON();

// The display name of a post status, or "" for an unknown code.
std::string PostStatusDisplayName(std::string_view status);

// Markdown images, "![alt](address)", non-greedy; group 1 is the address.
// Compiled once; RE2 objects are safe to share between threads.
const re2::RE2& MdImageRe();

}  // namespace lv::common
