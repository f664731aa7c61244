// The common columns that soft-deleted records embed.
#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.h"

namespace lv::model {

// id, creation and update times, and the soft-delete mark. A row whose
// deleted_at is set is left out of every ordinary read; deleted_at is never
// serialised.
struct BaseModel {
  int64_t id = 0;
  TimePoint created_at{};
  TimePoint updated_at{};
  std::optional<TimePoint> deleted_at;
};

}  // namespace lv::model
