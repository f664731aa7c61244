// Helpers for the model's own to_json definitions: the "omitted when null /
// empty / 0" rules in one place. Include only from src/model/*.cpp (it pulls
// in the full JSON header).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/time_format.h"
#include "model/base_model.h"

namespace lv::model {

inline void PutTime(nlohmann::json& j, const char* key, TimePoint t) { j[key] = FormatRFC3339(t); }

// Times that are null are left out.
inline void PutTimeIfSet(nlohmann::json& j, const char* key, const std::optional<TimePoint>& t) {
  if (t) j[key] = FormatRFC3339(*t);
}

template <class T>
void PutIfSet(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

inline void PutIfNotEmpty(nlohmann::json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

inline void PutIfNonZero(nlohmann::json& j, const char* key, int64_t v) {
  if (v != 0) j[key] = v;
}

// id, created_at and updated_at; deleted_at is never serialised.
inline void PutBase(nlohmann::json& j, const BaseModel& b) {
  j["id"] = b.id;
  PutTime(j, "created_at", b.created_at);
  PutTime(j, "updated_at", b.updated_at);
}

}  // namespace lv::model
