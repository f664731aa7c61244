// Site content records: settings, announcements and favourite folders.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/clock.h"
#include "model/base_model.h"

namespace lv::model {

// A row of `site_settings`, the run-time key/value store.
struct SiteSetting {
  std::string key;
  std::string value;
};

// A row of `announcements`.
struct Announcement : BaseModel {
  std::string title;
  std::string content;
  std::string type = "info";
  bool is_active = true;
  std::optional<TimePoint> start_at;
  std::optional<TimePoint> end_at;
  int64_t sort = 0;
};

// A row of `folders`, a member's favourite folder. item_count is joined.
struct Folder : BaseModel {
  int64_t user_id = 0;
  std::string name;
  std::string description;
  bool is_public = false;
  bool is_default = false;

  int64_t item_count = 0;  // joined
};

// A row of `folder_items`, a post collected into a folder. post_title is
// joined.
struct FolderItem : BaseModel {
  int64_t folder_id = 0;
  int64_t post_id = 0;
  int64_t user_id = 0;

  std::string post_title;  // joined
};

void to_json(nlohmann::json& j, const SiteSetting& v);
void to_json(nlohmann::json& j, const Announcement& v);
void to_json(nlohmann::json& j, const Folder& v);
void to_json(nlohmann::json& j, const FolderItem& v);

}  // namespace lv::model
