/*
 * One table-driven test checks FormatProgressLine, from a bare bar up to the full line with bytes,
 * speed and time left. Its cases cover out-of-range percentages, a total of 0, the one-second wait
 * before speed, done over total, and an hours-long estimate.
 */
#include "driver/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, BarBytesSpeedAndTimeLeft) {
  struct Case {
    int percent;
    uint64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 0, 0, 0, "[........................]   0%"},
      {50, 0, 0, 9, "[############............]  50%"},
      {150, 0, 0, 0, "[########################] 100%"},  // held to the range
      {10, 1000000, 10000000, 0.5, "[##......................]  10%  1.0 MB of 10.0 MB"},
      {10, 1000000, 10000000, 2, "[##......................]  10%  1.0 MB of 10.0 MB  500.0 KB/s  0:18 left"},
      {1, 2000000000, 200000000000ULL, 1,
       "[........................]   1%  2.00 GB of 200.00 GB  2.00 GB/s  1:39 left"},
      {1, 1000, 100000000000ULL, 100, "[........................]   1%  1.0 KB of 100.00 GB  10 B/s"},
      {99, 12000, 1000, 3, "[#######################.]  99%  1.0 KB of 1.0 KB  333 B/s  0:00 left"},
      {5, 5000000, 100000000, 3600, "[#.......................]   5%  5.0 MB of 100.0 MB  1.4 KB/s  19:00:00 left"},
  };
  // In one case done 12000 exceeds total 1000, so done is held to 1000. Over 3 seconds that gives
  // 333 B/s and 0:00 left.
  for (const Case& c : cases)
    EXPECT_EQ(FormatProgressLine(c.percent, c.done, c.total, c.seconds), c.line) << c.percent;
}

}  // namespace
