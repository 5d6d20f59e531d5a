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
            "Title = not a command\r\n\r\nlast\r\n}\r\n"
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
