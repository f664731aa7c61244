/*
 * Derives a level from experience by scanning the ascending thresholds.
 */
#include "model/levels.h"

namespace lv::model {

int LevelOf(int64_t exp) {
  int level = 0;
  for (int i = 0; i <= kMaxLevel; ++i) {
    // Later matches overwrite earlier ones: 1499 ends at level 2, 1500 at 3.
    if (LevelThresholds[i] <= exp) level = i;
  }
  return level;
}

}  // namespace lv::model
