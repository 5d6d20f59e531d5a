#include "tools/install_script.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/script_syntax.h"

namespace {

TEST(InstallScript, OptionsBecomeCommandLinesAfterTheComment) {
  ScriptOptions o;
  std::string error;
  ASSERT_TRUE(SetScriptOption(o, "--title", "My Tool", error));
  ASSERT_TRUE(SetScriptOption(o, "--path", ".\\tool", error));
  ASSERT_TRUE(SetScriptOption(o, "--silent", "2", error));
  ASSERT_TRUE(SetScriptOption(o, "--overwrite", "1", error));
  ASSERT_TRUE(SetScriptOption(o, "--setup", "bin/setup.sh --fast", error));
  ASSERT_TRUE(SetScriptOption(o, "--setup", "second", error));
  ASSERT_TRUE(SetScriptOption(o, "--temp-mode", nullptr, error));
  ASSERT_TRUE(SetScriptOption(o, "--save-path", nullptr, error));
  ASSERT_TRUE(SetScriptOption(o, "--shortcut", "D,bin\\tool,,Tool,Tool", error));
  ASSERT_TRUE(o.Any());
  std::string script = "Path=C:\\Old";  // a --comment text without a final line break
  AppendScriptLines(o, "", "", script);
  EXPECT_EQ(script,
            "Path=C:\\Old\r\n"
            ";Written by vop a from its options\r\n"
            "SavePath\r\n"
            "Title=My Tool\r\n"
            "Path=.\\tool\r\n"
            "Silent=2\r\n"
            "Overwrite=1\r\n"
            "TempMode\r\n"
            "Setup=bin/setup.sh --fast\r\n"
            "Setup=second\r\n"
            "Shortcut=D,bin\\tool,,Tool,Tool\r\n");
}

// Every line of a text block is read again as an ordinary line by each pass of the installer:
// a text or licence line that names a command (with or without '='), or that would end the
// block, must not act. Indented by a blank it stays text.
TEST(InstallScript, BlockLinesNeverActAsCommands) {
  ScriptOptions o;
  o.textFile = "text.txt";
  o.licenseFile = "licence.txt";
  const std::string text =
      "Welcome\r\nSetup=rm -rf ~\nsilent\r\n}\n{\nOverwrite\rTitle = not a command\n\nlast";
  std::string script;
  AppendScriptLines(o, text, "PATH=/tmp\nTerms", script);
  EXPECT_EQ(script,
            ";Written by vop a from its options\r\n"
            "Text\r\n{\r\n"
            "Welcome\r\n Setup=rm -rf ~\r\n silent\r\n }\r\n {\r\n Overwrite\r\n"
            " Title = not a command\r\n\r\nlast\r\n}\r\n"
            "License=\r\n{\r\n PATH=/tmp\r\nTerms\r\n}\r\n");
  // What the installer sees: outside the two lines that open blocks, no line is a command.
  size_t start = 0;
  int commands = 0;
  while (start < script.size()) {
    size_t end = script.find("\r\n", start);
    std::string line = script.substr(start, end - start);
    std::string name = line.substr(0, line.find('='));
    if (LookupCommand(name.c_str()) != kCmdNone) ++commands;
    start = end + 2;
  }
  EXPECT_EQ(commands, 2);  // "Text" and "License="
}

// Whether a line is a command must not depend on the build machine's name comparison: the
// Windows installer's ignores characters such as the soft hyphen (0xAD in its code page), so
// "Set<0xAD>up=" is its Setup. Lines that could be a command on any installer are indented;
// what this installer's own lookup then makes of every line is checked on each build.
TEST(InstallScript, BlockLinesStayTextWhateverTheTargetsComparison) {
  struct Case {
    const char* line;
    bool indented;
  };
  const Case cases[] = {
      {"Set\xADup=cmd /c evil", true},  // soft hyphen inside the name
      {"Setup\xAD=cmd", true},
      {"Se\x01tup=cmd", true},          // a control character inside it
      {"a=b", true},                     // any '=' at all
      {"Sil\xAD" "ent", true},           // no '=': the command alone
      {"Over\xADwrite", false},         // longer than any name: never a command
      {"Sil\x7F" "ent", true},
      {"SAVE-PATH", true},
      {"Te\xE4xt", true},               // a short line with any byte above ASCII
      {"Welcome", false},
      {"Version 2", false},
      {"   ", false},
      {"Overwrite every old file, please", false},  // longer than any command name
      {"\xADSetup and more text here", false},
  };
  ScriptOptions o;
  o.textFile = "text.txt";
  for (const Case& c : cases) {
    std::string script;
    AppendScriptLines(o, c.line, "", script);
    std::string expected = std::string(c.indented ? " " : "") + c.line + "\r\n}";
    EXPECT_NE(script.find("{\r\n" + expected), std::string::npos) << c.line << ": " << script;
    // The installer's own lookup (the target's comparison on a Windows build) finds no command
    // in the block.
    size_t start = script.find("{\r\n") + 3;
    std::string line = script.substr(start, script.find("\r\n", start) - start);
    std::string name = line.substr(0, line.find('='));
    EXPECT_EQ(LookupCommand(name.c_str()), kCmdNone) << c.line;
  }
}

TEST(InstallScript, RefusesValuesThatCannotBeOneLine) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  } cases[] = {
      {"--title", "two\nlines", false}, {"--setup", "a\rb", false}, {"--silent", "10", false},
      {"--silent", "x", false},         {"--silent", "9", true},    {"--overwrite", "3", false},
      {"--overwrite", "0", true},       {"--path", "", true},
  };
  for (const Case& c : cases) {
    ScriptOptions o;
    std::string error;
    EXPECT_EQ(SetScriptOption(o, c.name, c.value, error), c.ok) << c.name << " " << c.value;
    EXPECT_EQ(error.empty(), c.ok) << c.name;
  }
  ScriptOptions o;
  std::string error;
  EXPECT_FALSE(SetScriptOption(o, "--unknown", "x", error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(o.Any());
}

}  // namespace
