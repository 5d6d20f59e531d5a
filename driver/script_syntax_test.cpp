// The install script's syntax: lines, names, fields and text blocks.
#include "driver/script_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"

namespace {

std::vector<std::string> Lines(const std::string& script) {
  std::vector<std::string> lines;
  char line[kScriptTextSize];
  const char* p = script.c_str();
  while (*p != 0) {
    p = ReadScriptLine(p, line);
    lines.push_back(line);
  }
  return lines;
}

TEST(ScriptLines, LineEnds) {
  struct Case {
    const char* script;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rxb\nc", {"a", "b", "c"}},  // after a CR the next byte goes too
      {"a\r", {"a"}},                 // ... but never the end of the text
      {"", {}},
      {"  Path = x  ", {"  Path = x  "}},  // nothing trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.script), c.lines) << c.script;
}

TEST(ScriptLines, LongLineIsCutAndItsRestSkipped) {
  std::string script = "Text=" + std::string(5000, 'x') + "Title=Injected\nnext";
  std::vector<std::string> lines = Lines(script);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kScriptTextSize - 1);
  EXPECT_EQ(lines[1], "next");
}

TEST(ScriptLines, NameAndValue) {
  struct Case {
    const char* line;
    bool equals;
    const char* name;
    const char* value;
    ScriptCommand command;
  };
  const Case cases[] = {
      {"Path=C:\\Apps\\Tool", true, "Path", "C:\\Apps\\Tool", kCmdPath},
      {"path=a=b", true, "path", "a=b", kCmdPath},
      {"PATH=", true, "PATH", "", kCmdPath},
      {"Path =x", true, "Path ", "x", kCmdNone},
      {" Path=x", true, " Path", "x", kCmdNone},
      {"Path= x", true, "Path", " x", kCmdPath},
      {"Overwrite", false, "Overwrite", "", kCmdOverwrite},
      {"tempmode=Sure?", true, "tempmode", "Sure?", kCmdTempMode},
      {"ExtSign=x", true, "ExtSign", "x", kCmdExtSign},
      {"SAVEPATH", false, "SAVEPATH", "", kCmdSavePath},
      {";Setup=x", true, ";Setup", "x", kCmdNone},
      {"Setupx=y", true, "Setupx", "y", kCmdNone},
      {"", false, "", "", kCmdNone},
  };
  for (const Case& c : cases) {
    char line[kScriptTextSize];
    std::snprintf(line, sizeof line, "%s", c.line);
    const char* value;
    EXPECT_EQ(SplitCommandLine(line, &value), c.equals) << c.line;
    EXPECT_STREQ(line, c.name) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
    EXPECT_EQ(LookupCommand(line), c.command) << c.line;
  }
}

TEST(ScriptLines, EveryCommandName) {
  const char* names[] = {"Delete",   "Text",     "Title",   "Path",    "Silent",
                         "Overwrite", "Setup",   "TempMode", "License", "Presetup",
                         "ExtSign",  "Shortcut", "SavePath"};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(LookupCommand(names[i]), i) << names[i];
}

struct FieldsCase {
  const char* value;
  std::vector<std::string> fields;  // the first ones; the rest must be empty
};

class ScriptFieldsTest : public testing::TestWithParam<FieldsCase> {};

TEST_P(ScriptFieldsTest, Split) {
  const FieldsCase& c = GetParam();
  ScriptFields* fields = static_cast<ScriptFields*>(HeapAllocate(sizeof(ScriptFields)));
  SplitFields(c.value, fields);
  for (int i = 0; i < kFieldCount; ++i) {
    std::string expected = i < static_cast<int>(c.fields.size()) ? c.fields[i] : "";
    EXPECT_EQ(fields->field[i], expected) << c.value << " field " << i + 1;
  }
  HeapRelease(fields);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptFieldsTest,
    testing::Values(
        FieldsCase{"a,b,c", {"a", "b", "c"}},
        FieldsCase{"a, \t b ,c", {"a", "b ", "c"}},  // blanks after a comma go, before stay
        FieldsCase{" a", {" a"}},                    // the first field keeps its blanks
        FieldsCase{"\"a,b\",c", {"a,b", "c"}},
        FieldsCase{"x\"a,b\"y,c", {"xa,by", "c"}},
        FieldsCase{"\"\",b", {"", "b"}},           // an empty quoted field
        FieldsCase{"a,\"\"", {"a", ""}},
        FieldsCase{"\"\"x,b", {"\"x", "b"}},       // "" not followed by a comma: one quote
        FieldsCase{"a\"\"b", {"a\"b"}},
        FieldsCase{"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}},
        FieldsCase{"a\"b,c", {"a\"b", "c"}},       // a lone quote is an ordinary character
        FieldsCase{"\"a,b", {"\"a", "b"}},
        FieldsCase{"\"a\",\"b", {"a", "\"b"}},
        FieldsCase{",,,", {"", "", "", ""}},
        FieldsCase{"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6"}},  // a seventh is dropped
        FieldsCase{"", {}}));

TEST(ScriptFields, LongQuotedValueStaysInBounds) {
  std::string value(kScriptTextSize - 1, '"');
  ScriptFields* fields = static_cast<ScriptFields*>(HeapAllocate(sizeof(ScriptFields)));
  SplitFields(value.c_str(), fields);
  // 2047 pairs give a quote each, and the last quote has no partner.
  EXPECT_EQ(std::string(fields->field[0]).size(), 2048u);
  HeapRelease(fields);
}

std::string Block(const std::string& lines, size_t budget = 1 << 20) {
  size_t length;
  char* text = ReadTextBlock(lines.c_str(), &budget, &length);
  std::string result(text, length);
  EXPECT_EQ(result.size(), std::string(text).size());
  HeapRelease(text);
  return result;
}

TEST(ScriptTextBlock, Collecting) {
  struct Case {
    const char* lines;
    const char* text;
  };
  const Case cases[] = {
      {"{\nline one   \n  two\n}\nafter", "line one\r\n  two\r\n"},
      {"{\n{\nx\n{\n}", "x\r\n{\r\n"},  // '{' lines are skipped only before the first line
      {"x=%PATH%\ny", "x=%PATH%\r\ny\r\n"},  // no expansion; the end of the script ends it
      {"}\nx", ""},
      {"", ""},
      {"\r\n{\nx\n}", "\r\n{\r\nx\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.lines), c.text) << c.lines;
}

TEST(ScriptTextBlock, Limits) {
  // Ten megabytes of lines: the block stops at its limit.
  std::string big;
  for (int i = 0; i < 100000; ++i) big += std::string(100, 'a') + "\n";
  EXPECT_EQ(Block(big).size(), kTextBlockLimit);
  EXPECT_EQ(Block(std::string(10 << 20, 'b'), 64 << 20).size(), kScriptTextSize - 1 + 2);
  // The budget: what it does not cover is not collected, and it is used up.
  size_t budget = 5;
  size_t length;
  char* text = ReadTextBlock("abc\ndef\n", &budget, &length);
  EXPECT_STREQ(text, "abc\r\n");
  EXPECT_EQ(budget, 0u);
  HeapRelease(text);
}

}  // namespace
