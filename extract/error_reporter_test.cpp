/*
 * Checks ErrorReporter's behaviour. RecordError keeps the worse code and counts every call, and
 * Reset restores the defaults. FatalExit unwinds with a ProcessExit that carries its own code and
 * leaves the recorded code unchanged.
 */
#include "extract/error_reporter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SeverityCase {
  std::vector<int> recorded;
  int expected;
};

class RecordErrorTest : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(RecordErrorTest, KeepsTheWorstCode) {
  ErrorReporter reporter;
  for (int code : GetParam().recorded) reporter.RecordError(code);
  EXPECT_EQ(reporter.exitCode, GetParam().expected);
  // The count includes calls with code 0, so the case {0} counts one.
  EXPECT_EQ(reporter.errorCount, static_cast<int>(GetParam().recorded.size()));
}

// These cases fix the ranking: 9 beats 3, 3 beats 2, and 2 beats 1. 255 gives way to 3 but does
// not displace an earlier 1 or 2, and 1 does not displace an earlier 255.
INSTANTIATE_TEST_SUITE_P(
    Severity, RecordErrorTest,
    ::testing::Values(SeverityCase{{1, 3}, 3}, SeverityCase{{3, 1}, 3}, SeverityCase{{3, 9}, 9},
                      SeverityCase{{9, 2}, 9}, SeverityCase{{1, 2}, 2},
                      SeverityCase{{255, 1}, 255}, SeverityCase{{1, 255}, 1},
                      SeverityCase{{2, 255}, 2}, SeverityCase{{255, 3}, 3},
                      SeverityCase{{0}, 0}, SeverityCase{{}, 0}));

TEST(ErrorReporterTest, ResetClearsCodeAndCount) {
  ErrorReporter reporter;
  reporter.RecordError(3);
  reporter.Reset();
  EXPECT_EQ(reporter.exitCode, 0);
  EXPECT_EQ(reporter.errorCount, 0);
  EXPECT_TRUE(reporter.allowUserBreak);
  EXPECT_FALSE(reporter.silent);
}

TEST(ErrorReporterTest, FatalExitUnwindsWithItsOwnCode) {
  ErrorReporter reporter;
  reporter.RecordError(3);
  try {
    reporter.FatalExit(2);
    FAIL() << "FatalExit returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(reporter.exitCode, 3);  // the recorded code stays the worse one
}

}  // namespace
