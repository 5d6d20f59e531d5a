/*
 * Tests the reporter's exit-code rule and its fatal path. A parameter table feeds sequences of
 * codes to RecordError and checks the kept code and the count. Other cases check Reset, and that
 * FatalExit throws its own code while exitCode keeps the worse one recorded. The later tests
 * define CaptureInterface subclasses that note what the reporter asked or logged. They show that
 * outputs are deleted before FatalStop, that a silent run never asks, and that OutOfMemory logs
 * one line and ends with 8.
 */
#include "report/error_reporter.h"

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
  EXPECT_EQ(reporter.errorCount, static_cast<int>(GetParam().recorded.size()));
}

// {1,255} stays 1 because a break replaces only success, while {255,3} becomes 3 because 3
// overwrites any code. An empty list leaves code and count at 0.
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

#include <filesystem>

#include "platform/file.h"
#include "tests/support/capture_ui.h"
#include "tests/support/test_temp_folder.h"

namespace {

// The fatal path removes outputs that were still being written and keeps files that were only
// read, in the order: record, close all, let the driver finish, unwind.
TEST(ErrorReporterTest, FatalExitDeletesUnfinishedOutputs) {
  struct StopRecorder : CaptureInterface {
    // The check runs inside FatalStop, which proves the files were closed before the front end's
    // stop.
    void FatalStop() override { outputGoneAtStop = !std::filesystem::exists(outputPath); }
    std::string outputPath;
    bool outputGoneAtStop = false;
  } ui;
  TempFolder folder;
  std::string output = folder.Path() + "partial.bin";
  std::string input = folder.Path() + "input.bin";
#ifdef _WIN32
  ui.outputPath = output;
#else
  // On POSIX the path is looked up with '/' in place of '\\', because the check uses
  // std::filesystem.
  ui.outputPath = output;
  for (char& c : ui.outputPath)
    if (c == '\\') c = '/';
#endif
  File in;
  ASSERT_TRUE(in.Create(input.c_str()));
  in.Close();
  // The input is reopened for reading, so at FatalExit it is an open file that was only read.
  ASSERT_TRUE(in.Open(input.c_str()));
  File out;
  ASSERT_TRUE(out.Create(output.c_str()));
  out.Write("abc", 3);
  ErrorReporter reporter;
  EXPECT_THROW(reporter.FatalExit(kExitWrite), ProcessExit);
  EXPECT_EQ(reporter.exitCode, kExitWrite);
  EXPECT_TRUE(ui.outputGoneAtStop);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(in.IsOpen());
  // 11 is the length of "partial.bin", so kept is the same folder with "input.bin".
  std::string kept = ui.outputPath.substr(0, ui.outputPath.size() - 11) + "input.bin";
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(ErrorReporterTest, SilentRunNeverAsksToRetry) {
  struct AskCounter : CaptureInterface {
    bool AskRetry(const char*, const char*) override {
      ++asked;
      return true;
    }
    int asked = 0;
  } ui;
  ErrorReporter reporter;
  reporter.silent = true;
  EXPECT_FALSE(reporter.AskWriteRetry("x"));
  EXPECT_EQ(ui.asked, 0);
  reporter.silent = false;
  // When not silent, the capture's true answer is returned, after exactly one question.
  EXPECT_TRUE(reporter.AskWriteRetry("x"));
  EXPECT_EQ(ui.asked, 1);
}

TEST(ErrorReporterTest, OutOfMemoryLogsAndEndsWithEight) {
  CaptureInterface ui;
  ErrorReporter reporter;
  try {
    reporter.OutOfMemory();
    FAIL() << "OutOfMemory returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, kExitMemory);
  }
  ASSERT_EQ(ui.errors.size(), 1u);
  // Exactly one error line is logged, the memory message, before the unwind.
  EXPECT_EQ(ui.errors[0], "Not enough memory");
}

}  // namespace
