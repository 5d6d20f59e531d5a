#include "driver/installer_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.h"

namespace {

struct OptionCase {
  const char* line;
  const char* rest;  // the command line left for the run
  const char* target;
  bool list, check, noexec, quiet, help;
};

TEST(InstallerOptions, TakesItsOwnOptionsAndLeavesTheTailAsWritten) {
  const OptionCase cases[] = {
      {"\"/a/setup\"", "\"/a/setup\"", "", false, false, false, false, false},
      {"\"/a/setup\" -s", "\"/a/setup\" -s", "", false, false, false, false, false},
      {"\"/a/setup\" --noexec  -s  \"x  y\"", "\"/a/setup\" -s  \"x  y\"", "", 0, 0, 1, 0, 0},
      {"\"/a/setup\" --target \"/my dir\" --quiet", "\"/a/setup\"", "/my dir", 0, 0, 0, 1, 0},
      {"\"/a/setup\" --target=/opt/t --list", "\"/a/setup\"", "/opt/t", 1, 0, 0, 0, 0},
      {"\"/a/setup\" --check --help", "\"/a/setup\"", "", 0, 1, 0, 0, 1},
      // The first other word ends the options: later ones belong to the Setup program.
      {"\"/a/setup\" /s --noexec", "\"/a/setup\" /s --noexec", "", 0, 0, 0, 0, 0},
      {"\"/a/setup\" --unknown --noexec", "\"/a/setup\" --unknown --noexec", "", 0, 0, 0, 0, 0},
      {"\"/a/setup\" --quiet -- --noexec", "\"/a/setup\" --noexec", "", 0, 0, 0, 1, 0},
      {"setup.exe --quiet", "setup.exe", "", 0, 0, 0, 1, 0},
  };
  for (const OptionCase& c : cases) {
    std::string line = c.line;
    InstallerOptions o;
    std::string error;
    ASSERT_TRUE(TakeInstallerOptions(line, o, error)) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
    EXPECT_EQ(o.target, c.target) << c.line;
    EXPECT_EQ(o.list, c.list) << c.line;
    EXPECT_EQ(o.check, c.check) << c.line;
    EXPECT_EQ(o.noexec, c.noexec) << c.line;
    EXPECT_EQ(o.quiet, c.quiet) << c.line;
    EXPECT_EQ(o.help, c.help) << c.line;
  }
}

// Arguments handed over one by one: the options are counted off the front, the tail is the
// arguments after them, untouched.
TEST(InstallerOptions, TakesItsOwnArgumentsAndLeavesTheRest) {
  struct ArgumentCase {
    std::vector<const char*> words;
    int taken;
    const char* target;
    bool list, noexec, quiet;
  };
  const ArgumentCase cases[] = {
      {{}, 0, "", 0, 0, 0},
      {{"-s"}, 0, "", 0, 0, 0},
      {{"--noexec", "-s", "x  y"}, 1, "", 0, 1, 0},
      {{"--target", "/my dir", "--quiet"}, 3, "/my dir", 0, 0, 1},
      {{"--target=/opt/t", "--list", "a\"b"}, 2, "/opt/t", 1, 0, 0},
      {{"--target", "D", "--", "a b", "c\"d", "e\\f", "g h"}, 3, "D", 0, 0, 0},
      {{"--quiet", "--", "--noexec"}, 2, "", 0, 0, 1},
      {{"/s", "--noexec"}, 0, "", 0, 0, 0},
      {{"--target", "--list"}, 2, "--list", 0, 0, 0},  // the folder is the next argument
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    InstallerOptions o;
    std::string error;
    int taken = -1;
    ASSERT_TRUE(TakeInstallerOptions(c.words.data(), static_cast<int>(c.words.size()), o, &taken,
                                     error));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(o.target, c.target);
    EXPECT_EQ(o.list, c.list);
    EXPECT_EQ(o.noexec, c.noexec);
    EXPECT_EQ(o.quiet, c.quiet);
  }
  for (std::vector<const char*> words : {std::vector<const char*>{"--target"},
                                         std::vector<const char*>{"--target="},
                                         std::vector<const char*>{"--quiet", "--target", ""}}) {
    InstallerOptions o;
    std::string error;
    int taken;
    EXPECT_FALSE(TakeInstallerOptions(words.data(), static_cast<int>(words.size()), o, &taken,
                                      error));
    EXPECT_NE(error.find("--target"), std::string::npos);
  }
}

TEST(InstallerOptions, TargetNeedsAFolder) {
  for (const char* line : {"\"/a/setup\" --target", "\"/a/setup\" --target=", "p --target  "}) {
    std::string l = line;
    InstallerOptions o;
    std::string error;
    EXPECT_FALSE(TakeInstallerOptions(l, o, error)) << line;
    EXPECT_NE(error.find("--target"), std::string::npos);
  }
}

// The help says how the silent switch is written on this system.
TEST(InstallerOptions, HelpNamesTheSilentSwitch) {
  std::string help = InstallerHelp("setup");
  EXPECT_NE(help.find("-s or /s      silent"), std::string::npos);
  EXPECT_EQ(help.find("as an argument of its own") != std::string::npos, !CommandLineIsText());
}

}  // namespace
