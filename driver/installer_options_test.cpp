#include "driver/installer_options.h"

#include <gtest/gtest.h>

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

TEST(InstallerOptions, TargetNeedsAFolder) {
  for (const char* line : {"\"/a/setup\" --target", "\"/a/setup\" --target=", "p --target  "}) {
    std::string l = line;
    InstallerOptions o;
    std::string error;
    EXPECT_FALSE(TakeInstallerOptions(l, o, error)) << line;
    EXPECT_NE(error.find("--target"), std::string::npos);
  }
}

}  // namespace
