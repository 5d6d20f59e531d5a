// The command-line tail and the silent switch.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/sfx_run.h"
#include "driver/sfx_settings.h"
#include "platform/environment.h"

namespace {

struct CommandLineCase {
  const char* line;
  bool silent;
  const char* tail;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// Each case checks both the return value and the copied tail.
TEST_P(CommandLineTest, TailAndSilentSwitch) {
  const CommandLineCase& c = GetParam();
  char tail[1024];
  EXPECT_EQ(ParseCommandLine(c.line, tail, sizeof tail), c.silent) << c.line;
  EXPECT_STREQ(tail, c.tail) << c.line;
}

// "/s" in quotes is not a switch, in "a /s" the unclosed quote hides the /s, x/s counts because
// '/' needs no blank before it, and an unterminated quoted program name yields no tail at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"setup.exe -s", true, " -s"},
        CommandLineCase{"setup.exe /s", true, " /s"},
        CommandLineCase{"setup.exe /S", true, " /S"},
        CommandLineCase{"setup.exe -S  ", true, " -S  "},
        CommandLineCase{"setup.exe /sx", false, " /sx"},
        CommandLineCase{"setup.exe x-s", false, " x-s"},
        CommandLineCase{"setup.exe \"/s\"", false, " \"/s\""},
        CommandLineCase{"setup.exe x/s", true, " x/s"},
        CommandLineCase{"setup.exe /d /s", true, " /d /s"},
        CommandLineCase{"setup.exe \"a b\" /s", true, " \"a b\" /s"},
        CommandLineCase{"setup.exe \"a /s", false, " \"a /s"},
        CommandLineCase{"\"C:\\My Programs\\setup.exe\" /s", true, " /s"},
        CommandLineCase{"\"C:\\My Programs\\setup.exe\"/s", true, "/s"},
        CommandLineCase{"\"C:\\My Programs\\setup.exe\"", false, ""},
        CommandLineCase{"\"C:\\unterminated /s", false, ""},
        CommandLineCase{"setup.exe", false, ""},
        CommandLineCase{"setup.exe    ", false, ""},
        CommandLineCase{"setup.exe/s", true, "/s"},
        CommandLineCase{"", false, ""}));

// A POSIX program is started by a path with '/': the tail begins after the whole of it.
struct ArgumentsCase {
  std::string raw;  // the arguments, each ended by NUL
  bool silent;
  const char* tail;
};

class ArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// These expectations hold only if JoinArguments puts the program path in double quotes, since
// ParseCommandLine otherwise stops at the path's first '/'; the "a b" case shows an argument with
// a blank quoted as well.
TEST_P(ArgumentsTest, TailStartsAfterTheProgramPath) {
  const ArgumentsCase& c = GetParam();
  char line[1024];
  JoinArguments(c.raw.data(), c.raw.size(), line, sizeof line);
  char tail[1024];
  EXPECT_EQ(ParseCommandLine(line, tail, sizeof tail), c.silent) << line;
  EXPECT_STREQ(tail, c.tail) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Posix, ArgumentsTest,
    testing::Values(ArgumentsCase{std::string("/home/u/s\0", 10), false, ""},
                    ArgumentsCase{std::string("/home/u/setup\0-s\0", 17), true, " -s"},
                    ArgumentsCase{std::string("./s\0a b\0", 8), false, " \"a b\""},
                    ArgumentsCase{std::string("/opt/my app/s\0/S\0", 17), true, " /S"}));

// Arguments handed over one by one: only an argument that is "-s" or "/s" as a whole is the
// switch, wherever it stands in the tail; the tail is kept as the arguments themselves.
struct SeparateArgumentsCase {
  std::vector<const char*> words;
  bool silent;
};

class SeparateArgumentsTest : public testing::TestWithParam<SeparateArgumentsCase> {};

// ApplyArguments writes the process-wide run record and settings, so both are reset before and
// after each case.
TEST_P(SeparateArgumentsTest, OnlyAWholeArgumentIsTheSwitch) {
  const SeparateArgumentsCase& c = GetParam();
  CurrentRun() = SfxRun{};
  CurrentSettings() = SfxSettings{};
  ApplyArguments(c.words.data(), static_cast<int>(c.words.size()));
  EXPECT_EQ(CurrentSettings().silentMode, c.silent ? 1 : 0);
  EXPECT_EQ(CurrentSettings().silentFromCommandLine, c.silent);
  // Separate arguments leave the text tail empty; the tail is the word list itself.
  EXPECT_STREQ(CurrentRun().commandTail, "");
  EXPECT_EQ(CurrentRun().tailCount, static_cast<int>(c.words.size()));
  // For an empty list data() may be null and ApplyArguments stores null, so the pointer is
  // compared only when words exist.
  if (!c.words.empty()) {
    EXPECT_EQ(CurrentRun().tailWords, c.words.data());
  }
  CurrentRun() = SfxRun{};
  CurrentSettings() = SfxSettings{};
}

// "/s ", "a /s" and "-sx" fail because the whole word must be the switch; under the text rules
// "/home/me/s" would match, as its last '/' is followed by s and the end.
INSTANTIATE_TEST_SUITE_P(
    Table, SeparateArgumentsTest,
    testing::Values(SeparateArgumentsCase{{"-s"}, true},
                    SeparateArgumentsCase{{"/s"}, true},
                    SeparateArgumentsCase{{"-S"}, true},
                    SeparateArgumentsCase{{"/S"}, true},
                    SeparateArgumentsCase{{"a b", "--", "-s"}, true},
                    SeparateArgumentsCase{{"/home/me/s"}, false},
                    SeparateArgumentsCase{{"x/s"}, false},
                    SeparateArgumentsCase{{"a /s"}, false},
                    SeparateArgumentsCase{{"/s "}, false},
                    SeparateArgumentsCase{{"-sx"}, false},
                    SeparateArgumentsCase{{"--s"}, false},
                    SeparateArgumentsCase{{"s"}, false},
                    SeparateArgumentsCase{{""}, false},
                    SeparateArgumentsCase{{}, false}));

// -y or /y in a command-line text answers the replace question with Yes to All, found by the
// silent switch's rules, and the tail still holds it for the Setup program.
TEST(CommandLine, YesSwitchReplacesAndStaysInTheTail) {
  // x/y counts because '/' may follow any character, while "/yes" fails because the letter must be
  // followed by a blank or the end.
  struct Case {
    const char* line;
    bool replace;
  } cases[] = {
      {"setup.exe -y", true},   {"setup.exe /Y /s", true},     {"setup.exe /s -Y", true},
      {"setup.exe x/y", true},  {"setup.exe x-y", false},      {"setup.exe \"/y\"", false},
      {"setup.exe /yes", false}, {"setup.exe --y", false},     {"setup.exe", false},
  };
  for (const Case& c : cases) {
    CurrentRun() = SfxRun{};
    CurrentSettings() = SfxSettings{};
    ApplyCommandLine(c.line);
    EXPECT_EQ(CurrentSettings().overwriteGiven, c.replace) << c.line;
    EXPECT_EQ(CurrentSettings().overwriteChoice, c.replace ? 1 : 0) << c.line;
    // Each line here ends its program name at the first blank, so the expected tail is the text
    // from that blank.
    const char* tail = std::strchr(c.line, ' ');
    EXPECT_STREQ(CurrentRun().commandTail, tail != nullptr ? tail : "") << c.line;
  }
  CurrentRun() = SfxRun{};
  CurrentSettings() = SfxSettings{};
}

TEST(CommandLine, LongTailIsCut) {
  // The tail is cut to sizeof tail - 1 = 1023 bytes and begins with the blank after the program
  // name; the /s lies past the cut and is not seen, and the return value is not checked.
  std::string line = "setup.exe " + std::string(3000, 'x') + " /s";
  char tail[1024];
  ParseCommandLine(line.c_str(), tail, sizeof tail);
  EXPECT_EQ(std::string(tail).size(), 1023u);
  EXPECT_EQ(tail[0], ' ');
}

}  // namespace
