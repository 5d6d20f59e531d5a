// The console front end without a terminal: standing answers, the safe choice otherwise, and a
// password that is given once and reused.
#include "driver/console_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/terminal.h"
#include "report/messages.h"
#include "report/user_interface.h"

namespace {

class ConsoleInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (StdinIsTerminal()) GTEST_SKIP() << "needs standard input that is not a terminal";
    ui_.quiet = true;
  }
  ConsoleInterface ui_;
};

TEST_F(ConsoleInterfaceTest, ReplaceFollowsStandingAnswersElseSkips) {
  char name[1024] = "file.txt";
  EXPECT_EQ(ui_.AskReplace(name, sizeof name, 10, 0), 'N');
  ui_.replaceAll = true;
  EXPECT_EQ(ui_.AskReplace(name, sizeof name, 10, 0), 'Y');
  ui_.replaceAll = false;
  ui_.skipAll = true;
  EXPECT_EQ(ui_.AskReplace(name, sizeof name, 10, 0), 'N');
  EXPECT_STREQ(name, "file.txt");
}

TEST_F(ConsoleInterfaceTest, GivenPasswordIsReusedForEveryFile) {
  ui_.SetPassword(Password("s3cret"));
  for (int i = 0; i < 3; ++i) {
    Password password;
    EXPECT_TRUE(ui_.AskPassword("a.txt", password));
    EXPECT_STREQ(password.Text(), "s3cret");
  }
  EXPECT_TRUE(ui_.IsRunActive());
}

TEST_F(ConsoleInterfaceTest, MissingPasswordCancelsTheRun) {
  Password password("junk");
  EXPECT_FALSE(ui_.AskPassword("a.txt", password));
  EXPECT_STREQ(password.Text(), "");
  EXPECT_FALSE(ui_.IsRunActive());
}

TEST_F(ConsoleInterfaceTest, NullErrorLineIsOnlyCounted) {
  ui_.LogErrorLine(nullptr);
  ui_.LogErrorLine("");
  EXPECT_EQ(ui_.errorLines, 1);
}

// The write error that follows is the one report of the failure.
TEST_F(ConsoleInterfaceTest, RetryWithoutTerminalIsDeclinedSilently) {
  ::testing::internal::CaptureStderr();
  bool retry = ui_.AskRetry("Write error in the file a.txt", "Error");
  EXPECT_FALSE(retry);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConsoleInterfaceTest, NextVolumeWithoutTerminalIsCancelledAndNamed) {
  char volume[1024] = "setup.part2.vop";
  ::testing::internal::CaptureStderr();
  int answer = ui_.AskNextVolume(volume, sizeof volume);
  std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 0);
  EXPECT_NE(shown.find("setup.part2.vop"), std::string::npos) << shown;
  EXPECT_STREQ(volume, "setup.part2.vop");
}

// ---- what the lines show ----------------------------------------------------------------------

// '/' in an expectation stands for the system's separator.
std::string WithSeparator(std::string text) {
  for (char& c : text)
    if (c == '/') c = kShownSeparator;
  return text;
}

// Names are shown with the system's separator; texts of the script (the licence, a text, a
// caption) keep every backslash as written.
TEST(ConsoleLines, OnlyNamesTakeTheSystemSeparator) {
  ConsoleInterface ui;
  SetUserInterface(&ui);
  testing::internal::CaptureStdout();
  ui.AnnounceFile("dir\\sub\\a.txt", false);
  ui.SetCaption(kLicenceWindow, "Terms of C:\\Tool");
  ui.ShowText(kLicenceWindow, "C:\\Evil\r\n^a\\d+$");
  ui.ShowText(kStartWindow, "one\\two<br>three");
  ui.LogLine("Title \\ caption");
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  ReportError(kMsgCannotOpen, "dir\\b.txt");
  std::string err = testing::internal::GetCapturedStderr();
  SetUserInterface(nullptr);
  EXPECT_EQ(out, WithSeparator("Extracting dir/sub/a.txt\n") +
                     "Terms of C:\\Tool\nC:\\Evil\n^a\\d+$\none\\two\nthree\nTitle \\ caption\n");
  EXPECT_EQ(err, WithSeparator("Cannot open dir/b.txt\n"));
}

// A line feed of a message starts a new line; other control characters stay escaped.
TEST(ConsoleLines, LineFeedsOfAMessageBreakTheLine) {
  ConsoleInterface ui;
  testing::internal::CaptureStderr();
  ui.LogErrorLine("\"/proc/nope\"\nfolder is not accessible\x1b[2J");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "\"/proc/nope\"\nfolder is not accessible\\x1B[2J\n");
  EXPECT_EQ(ui.errorLines, 1);
}

TEST(ConsoleLines, DestinationPromptShowsTheSystemForm) {
  EXPECT_EQ(DestinationPrompt("\\home\\me\\.local\\opt\\MyTool"),
            WithSeparator("Destination folder [/home/me/.local/opt/MyTool]: "));
  EXPECT_EQ(DestinationPrompt("a\x1b" "b"), "Destination folder [a\\x1Bb]: ");
}

}  // namespace
