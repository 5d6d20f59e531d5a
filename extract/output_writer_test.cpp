// The extraction writer, with one thread, two, and two behind a one-piece queue: the files get
// their bytes in order, and a failed write meets the same handling as in File::Write, on the
// thread that decodes (the retry question, or the end of the run with the output removed).
#include "extract/output_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_os.h"
#include "platform/file_system.h"
#include "report/error_reporter.h"
#include "report/user_interface.h"
#include "tests/support/test_temp_folder.h"

namespace {

// Answers the retry question from a script and notes the thread that asked.
class RetryUi : public UserInterface {
 public:
  // Answers are used in order; once they run out, each further question counts and answers no.
  std::vector<bool> answers;
  int asked = 0;
  // This is the thread of the last question, so a test can require that it was the test's own
  // (decoding) thread, not the writer's.
  std::thread::id askedOn;
  void LogLine(const char*) override {}
  void LogErrorLine(const char*) override {}
  // The other callbacks answer neutrally: the file is announced, replacement is refused, no
  // password is given and no next volume is offered.
  bool AnnounceFile(const char*, bool) override { return true; }
  void ShowProgress(int) override {}
  bool IsRunActive() override { return true; }
  void RequestCancel() override {}
  void DispatchOneMessage() override {}
  bool AskRetry(const char*, const char*) override {
    askedOn = std::this_thread::get_id();
    return asked < static_cast<int>(answers.size()) ? answers[asked++] : (++asked, false);
  }
  char AskReplace(char*, size_t, uint32_t, uint32_t) override { return 'N'; }
  bool AskPassword(const char*, Password&) override { return false; }
  int AskNextVolume(char*, size_t) override { return 0; }
  void FatalStop() override {}
};

struct Stages {
  const char* threads;
  const char* piece;  // "" for the product's queue
};

// The real OS calls are saved in SetUp and put back in TearDown, so the scripted write only lives
// for one test.
FileOsCalls g_real;
int g_writeCalls = 0;
int g_failCall = -1;  // this call (from 0) writes half its bytes and fails; -1: none fails
bool g_failAlways = false;

// Every write call counts, on whichever thread makes it. The chosen call really writes half its
// bytes and then reports failure, so the recovery must finish the rest. g_failAlways makes every
// call write nothing and fail.
bool ScriptedWrite(intptr_t h, const void* buffer, int size, int* done) {
  int call = g_writeCalls++;
  if (g_failAlways) {
    *done = 0;
    return false;
  }
  if (call == g_failCall) {
    g_real.write(h, buffer, size / 2, done);
    return false;
  }
  return g_real.write(h, buffer, size, done);
}

class OutputWriterTest : public ::testing::TestWithParam<Stages> {
 protected:
  // The environment is set before any OutputWriter exists, because Decide reads it once at first
  // use.
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    Errors().Reset();
    SetUserInterface(&ui_);
    SetEnvironmentValue("KELVOX_EXTRACT_THREADS", GetParam().threads);
    SetEnvironmentValue("KELVOX_EXTRACT_PIECE", GetParam().piece);
    g_real = FileOs();
    g_writeCalls = 0;
    g_failCall = -1;
    g_failAlways = false;
    FileOs().write = ScriptedWrite;
  }
  void TearDown() override {
    FileOs() = g_real;
    SetEnvironmentValue("KELVOX_EXTRACT_THREADS", "");
    SetEnvironmentValue("KELVOX_EXTRACT_PIECE", "");
    SetUserInterface(nullptr);
    Errors().Reset();
  }
  std::string Contents(const std::string& name) {
    File f;
    // A file that cannot be opened reads as "<missing>", so the comparison fails and shows the
    // cause.
    if (!f.Open(name.c_str())) return "<missing>";
    std::string s;
    char buffer[4096];
    int n;
    while ((n = f.Read(buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<size_t>(n));
    return s;
  }
  // The text cycles 23 characters from first, e.g. Text(3, 'a') is "abc". None of the chunk sizes
  // used is a multiple of 23, so a piece written out of place changes the contents.
  static std::string Text(size_t size, char first) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + i % 23);
    return s;
  }
  // Example: 5000 bytes in chunks of 700 are seven writes of 700 and one of 100.
  static void Put(OutputWriter& writer, File& file, const std::string& text, size_t chunk) {
    for (size_t at = 0; at < text.size(); at += chunk)
      writer.Write(file, reinterpret_cast<const uint8_t*>(text.data()) + at,
                   std::min(chunk, text.size() - at));
  }

  TempFolder temp_;
  RetryUi ui_;
};

TEST_P(OutputWriterTest, FilesOneAfterAnotherGetTheirBytesInOrder) {
  std::string a = Text(5000, 'a'), b = Text(3001, 'A');
  OutputWriter writer;
  File fa, fb;
  ASSERT_TRUE(fa.Create((temp_ / "a.bin").c_str()));
  Put(writer, fa, a, 700);
  // Each file is flushed before it is closed, as callers of the writer must do.
  writer.Flush();
  ASSERT_TRUE(fa.Close());
  ASSERT_TRUE(fb.Create((temp_ / "b.bin").c_str()));
  Put(writer, fb, b, 64);
  writer.Flush();
  ASSERT_TRUE(fb.Close());
  EXPECT_EQ(Contents(temp_ / "a.bin"), a);
  EXPECT_EQ(Contents(temp_ / "b.bin"), b);
}

TEST_P(OutputWriterTest, AFailedWriteIsAskedAboutHereAndRetriedInPlace) {
  std::string text = Text(4000, '0');
  // The third write call fails halfway, and one yes answer retries it; the file must still come
  // out whole.
  g_failCall = 2;
  ui_.answers = {true};
  OutputWriter writer;
  File f;
  ASSERT_TRUE(f.Create((temp_ / "retry.bin").c_str()));
  Put(writer, f, text, 500);
  writer.Flush();
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(ui_.asked, 1);
  // The question must be asked on this thread even when a second thread did the failing write.
  EXPECT_EQ(ui_.askedOn, std::this_thread::get_id());
  EXPECT_EQ(Contents(temp_ / "retry.bin"), text);
}

TEST_P(OutputWriterTest, ADeclinedRetryEndsTheRunAndRemovesTheOutput) {
  g_failAlways = true;
  ui_.answers = {false};
  std::string name = temp_ / "full.bin";
  OutputWriter writer;
  File f;
  ASSERT_TRUE(f.Create(name.c_str()));
  try {
    // Declining makes Write or Flush end the run by throwing ProcessExit with kExitWrite, and the
    // output is removed.
    Put(writer, f, Text(4000, 'x'), 500);
    writer.Flush();
    FAIL() << "the writes returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, kExitWrite);
  }
  EXPECT_EQ(ui_.asked, 1);
  EXPECT_EQ(Errors().exitCode, kExitWrite);
  EXPECT_FALSE(FileExists(name.c_str()));
  // What still writes after the end goes straight to its file, as it did with one thread.
  File after;
  ASSERT_TRUE(after.Create((temp_ / "after.bin").c_str()));
  // Writes succeed again, so only the path taken after the stop is tested.
  g_failAlways = false;
  Put(writer, after, "late", 4);
  writer.Flush();
  ASSERT_TRUE(after.Close());
  EXPECT_EQ(Contents(temp_ / "after.bin"), "late");
}

// There are three setups: one thread; two stages with the product's queue; and two stages behind
// one 3-byte piece, so every piece waits for the writer and every file is queued.
INSTANTIATE_TEST_SUITE_P(Stages, OutputWriterTest,
                         ::testing::Values(Stages{"1", ""}, Stages{"2", ""}, Stages{"2", "3"}),
                         [](const ::testing::TestParamInfo<Stages>& info) {
                           return std::string(info.param.threads[0] == '1' ? "OneThread"
                                              : info.param.piece[0] == 0   ? "TwoStages"
                                                                          : "TinyQueue");
                         });

}  // namespace
