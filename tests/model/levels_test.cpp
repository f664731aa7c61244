/*
 * Checks the mapping from experience to level on both sides of several thresholds, such as 199 and
 * 200, and that negative experience gives level 0.
 */
#include "model/levels.h"

#include <gtest/gtest.h>

namespace lv::model {
namespace {

TEST(LevelsTest, LevelOfExperience) {
  const struct {
    int64_t exp;
    int level;
  } cases[] = {{0, 0},       {1, 1},    {199, 1},      {200, 2},   {1499, 2},
               {1500, 3},    {4500, 4}, {10799, 4},    {28799, 5}, {28800, 6},
               {1000000, 6}, {-5, 0},   {INT64_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(LevelOf(c.exp), c.level) << c.exp;
}

}  // namespace
}  // namespace lv::model
