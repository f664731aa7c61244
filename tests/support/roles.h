// The role table the tests run with: the four standard roles in order.
#pragma once

#include "model/roles.h"

namespace lv::testing {

inline void UseStandardRoles() {
  model::SetRoleTables({{"user", 1}, {"moderator", 2}, {"admin", 3}, {"owner", 4}}, {}, {});
}

}  // namespace lv::testing
