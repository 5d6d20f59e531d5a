// The console front end without a terminal: standing answers, the safe choice otherwise, and a
// password that is given once and reused.
#include "driver/console_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/terminal.h"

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
  EXPECT_FALSE(ui_.AskRetry("Write error", "Error"));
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

}  // namespace
