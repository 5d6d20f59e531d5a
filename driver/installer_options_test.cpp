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
      // The silent switch stays in the tail, and options may follow it.
      {"\"/a/setup\" /s --noexec", "\"/a/setup\" /s", "", 0, 0, 1, 0, 0},
      {"\"/a/setup\" -s --target D x", "\"/a/setup\" -s x", "D", 0, 0, 0, 0, 0},
      {"\"/a/setup\" -y --quiet /s", "\"/a/setup\" -y /s", "", 0, 0, 0, 1, 0},
      // The first other word ends the options: later ones belong to the Setup program.
      {"\"/a/setup\" x --noexec", "\"/a/setup\" x --noexec", "", 0, 0, 0, 0, 0},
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

// Arguments handed over one by one: the options are taken off, the tail is the rest, each
// argument untouched; a silent switch among the options stays in the tail.
TEST(InstallerOptions, TakesItsOwnArgumentsAndLeavesTheRest) {
  struct ArgumentCase {
    std::vector<const char*> words;
    std::vector<std::string> tail;
    const char* target;
    bool list, noexec, quiet, accept;
    int overwrite;
  };
  const ArgumentCase cases[] = {
      {{}, {}, "", 0, 0, 0, 0, -1},
      {{"-s"}, {"-s"}, "", 0, 0, 0, 0, -1},
      {{"--noexec", "-s", "x  y"}, {"-s", "x  y"}, "", 0, 1, 0, 0, -1},
      {{"--target", "/my dir", "--quiet"}, {}, "/my dir", 0, 0, 1, 0, -1},
      {{"--target=/opt/t", "--list", "a\"b"}, {"a\"b"}, "/opt/t", 1, 0, 0, 0, -1},
      {{"--target", "D", "--", "a b", "c\"d", "e\\f", "g h"}, {"a b", "c\"d", "e\\f", "g h"}, "D", 0, 0, 0, 0, -1},
      {{"--quiet", "--", "--noexec"}, {"--noexec"}, "", 0, 0, 1, 0, -1},
      {{"/s", "--noexec", "-s"}, {"/s", "-s"}, "", 0, 1, 0, 0, -1},
      {{"x", "--noexec"}, {"x", "--noexec"}, "", 0, 0, 0, 0, -1},
      {{"--target", "--list"}, {}, "--list", 0, 0, 0, 0, -1},  // the folder is the next argument
      {{"-s", "--accept", "--target", "D"}, {"-s"}, "D", 0, 0, 0, 1, -1},
      {{"-y"}, {}, "", 0, 0, 0, 0, 1},
      {{"--overwrite", "2", "-s"}, {"-s"}, "", 0, 0, 0, 0, 2},
      {{"--overwrite=0", "x", "-y"}, {"x", "-y"}, "", 0, 0, 0, 0, 0},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    InstallerOptions o;
    std::string error;
    std::vector<const char*> tail;
    ASSERT_TRUE(TakeInstallerOptions(c.words.data(), static_cast<int>(c.words.size()), o, &tail,
                                     error));
    EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.end()), c.tail);
    EXPECT_EQ(o.target, c.target);
    EXPECT_EQ(o.list, c.list);
    EXPECT_EQ(o.noexec, c.noexec);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.accept, c.accept);
    EXPECT_EQ(o.overwrite, c.overwrite);
  }
}

// A mistake among the options stops the installer before it does anything: a missing value,
// a value out of range, and a word that reads as an option of ours but is none (a typo would
// otherwise go to the Setup program unseen), also after the silent switch.
TEST(InstallerOptions, RefusesMistakesAmongTheOptions) {
  struct BadCase {
    std::vector<const char*> words;
    const char* named;  // what the message names
  } cases[] = {
      {{"--target"}, "--target"},
      {{"--target="}, "--target"},
      {{"--quiet", "--target", ""}, "--target"},
      {{"--overwrite"}, "--overwrite"},
      {{"--overwrite", "3"}, "--overwrite"},
      {{"--overwrite=yes"}, "--overwrite"},
      {{"--taget", "/opt/x", "-s"}, "--taget"},
      {{"-s", "--taget", "/opt/x"}, "--taget"},
      {{"--accept", "--yes"}, "--yes"},
  };
  for (const BadCase& c : cases) {
    InstallerOptions o;
    std::string error;
    std::vector<const char*> tail;
    EXPECT_FALSE(TakeInstallerOptions(c.words.data(), static_cast<int>(c.words.size()), o, &tail,
                                      error))
        << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // The same in a command-line text.
    std::string line = "setup";
    for (const char* w : c.words) line += std::string(" ") + (w[0] != 0 ? w : "\"\"");
    o = InstallerOptions();
    EXPECT_FALSE(TakeInstallerOptions(line, o, error)) << line;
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
