// Experience levels 0 to 6.
#pragma once

#include <array>
#include <cstdint>

namespace lv::model {

// The minimum experience of each level, index = level.
inline constexpr std::array<int64_t, 7> LevelThresholds = {0, 1, 200, 1500, 4500, 10800, 28800};

inline constexpr int kMaxLevel = static_cast<int>(LevelThresholds.size()) - 1;

// The highest level whose threshold is <= exp; 0 for negative values.
int LevelOf(int64_t exp);

}  // namespace lv::model
