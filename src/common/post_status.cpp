/*
 * Keeps the post status names in one table, from which both the JSON copy and the single lookup
 * are derived, along with the compiled image pattern.
 */
#include "common/post_status.h"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "model/post.h"

namespace lv::common {

const model::CodeNames& PostStatusDisplayNames() {
  static const model::CodeNames names = {
      {model::kPostDraft, "草稿"},
      {model::kPostPending, "待审核"},
      {model::kPostApproved, "已发布"},
      {model::kPostRejected, "已退回"},
      {"locked", "已锁定"},
  };
  return names;
}

const nlohmann::json& PostStatusNamesJSON() {
  // Built on the first call; C++ runs a static local's initialiser once even when threads arrive
  // together.
  static const nlohmann::json names = [] {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [code, name] : PostStatusDisplayNames()) out[code] = name;
    return out;
  }();
  return names;
}

std::string PostStatusDisplayName(std::string_view status) {
  return model::LookupName(PostStatusDisplayNames(), status);
}

const re2::RE2& MdImageRe() {
  static const re2::RE2 re(R"(!\[.*?\]\((.*?)\))");
  return re;
}

}  // namespace lv::common
