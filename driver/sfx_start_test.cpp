// The start of a run: settings from the command line, "sfxname" in the environment.
#include "driver/sfx_start.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver/message_table.h"
#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "platform/environment.h"

TEST(SfxStart, CommandLineAndOwnPath) {
  SfxRun& run = CurrentRun();
  SfxSettings& settings = CurrentSettings();
  run = SfxRun{};
  settings = SfxSettings{};
  StartRun("\"C:\\Setup Files\\setup.exe\" /d /S");
  EXPECT_STREQ(run.commandTail, " /d /S");
  EXPECT_EQ(settings.silentMode, 1);
  EXPECT_NE(run.modulePath[0], 0);
  char value[1024];
  ASSERT_TRUE(GetEnvironmentValue("sfxname", value, sizeof value));
  EXPECT_STREQ(value, run.modulePath);
  EXPECT_EQ(Messages().entries, nullptr);  // the test program carries no message block

  run = SfxRun{};
  settings = SfxSettings{};
  StartRun("setup.exe");
  EXPECT_STREQ(run.commandTail, "");
  EXPECT_EQ(settings.silentMode, 0);
  run = SfxRun{};
}

// Arguments handed over one by one stay separate; a path ending in "/s" is not the switch.
TEST(SfxStart, SeparateArguments) {
  SfxRun& run = CurrentRun();
  SfxSettings& settings = CurrentSettings();
  run = SfxRun{};
  settings = SfxSettings{};
  const char* tail[] = {"/home/me/s", "a b"};
  StartRun(tail, 2);
  EXPECT_EQ(run.tailWords, tail);
  EXPECT_EQ(run.tailCount, 2);
  EXPECT_STREQ(run.commandTail, "");
  EXPECT_EQ(settings.silentMode, 0);
  EXPECT_NE(run.modulePath[0], 0);

  const char* silent[] = {"a", "/S"};
  StartRun(silent, 2);
  EXPECT_EQ(settings.silentMode, 1);
  run = SfxRun{};
  settings = SfxSettings{};
}

TEST(Environment, SetAndGet) {
  ASSERT_TRUE(SetEnvironmentValue("KELVOX_TEST_VALUE", "a b c"));
  char value[16];
  ASSERT_TRUE(GetEnvironmentValue("KELVOX_TEST_VALUE", value, sizeof value));
  EXPECT_STREQ(value, "a b c");
  char tiny[3];
  EXPECT_FALSE(GetEnvironmentValue("KELVOX_TEST_VALUE", tiny, sizeof tiny));
  EXPECT_FALSE(GetEnvironmentValue("KELVOX_TEST_UNSET_VALUE", value, sizeof value));
}
