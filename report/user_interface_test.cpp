/*
 * Checks ProgressPercent against a table. A zero total gives 0 and done above total gives 100.
 * Above 1,000,000 both values are shifted, so 3,000,000 of 6,000,000 gives 49.
 */
#include "report/user_interface.h"

#include <gtest/gtest.h>

namespace {

struct ProgressCase {
  uint64_t done, total;
  int expected;
};

TEST(ProgressPercentTest, FollowsTheBarRules) {
  const ProgressCase cases[] = {
      {0, 0, 0},       {10, 0, 0},   {2000, 1000, 100},
      {500, 1000, 50}, {0, 1000, 0}, {3000000, 6000000, 49},  // both shifted by 8 bits first
      {1000000, 2000000, 50},
  };
  for (const ProgressCase& c : cases)
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.expected) << c.done << " of " << c.total;
}

}  // namespace
