// Names shown on a terminal: control characters appear escaped, everything else as it is.
#include "report/display_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace {

struct EscapeCase {
  const char* text;
  const char* shown;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Every escaped form in the table fits in 64 bytes, so none of them is cut.
TEST_P(EscapeTest, ControlCharactersAreShownNotSent) {
  char out[64];
  EscapeControlCharacters(GetParam().text, out, sizeof out);
  EXPECT_STREQ(out, GetParam().shown);
}

// ESC before "[2J" appears as \x1B, so the sequence is printed instead of acting. U+009B becomes
// \x9B. The é and check-mark sequences pass unchanged, because only 0xC2 followed by 0x80-0x9F is
// a control.
INSTANTIATE_TEST_SUITE_P(
    Report, EscapeTest,
    ::testing::Values(EscapeCase{"plain.txt", "plain.txt"},
                      EscapeCase{"a\x1b[2Jb", "a\\x1B[2Jb"},
                      EscapeCase{"bell\a\r\n", "bell\\x07\\x0D\\x0A"},
                      EscapeCase{"del\x7f", "del\\x7F"},
                      EscapeCase{"csi\xc2\x9b" "31m", "csi\\x9B31m"},  // U+009B in UTF-8
                      EscapeCase{"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
                      EscapeCase{"", ""}));

// Eight bytes take "ab" plus one four-byte escape. The second escape would need ten bytes with the
// terminator, so it is dropped whole.
TEST(EscapeControlCharacters, CutsOnlyWholeEscapes) {
  char out[8];
  EscapeControlCharacters("ab\x1b\x1b", out, sizeof out);
  EXPECT_STREQ(out, "ab\\x1B");
  char tiny[1];
  EscapeControlCharacters("abc", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}

// Names take the system's separator where a message puts them in. The expectations are
// written with '/' for that separator.
struct NamesCase {
  const char* format;
  const char* name;
  const char* shown;
};

class NamesMessageTest : public ::testing::TestWithParam<NamesCase> {};

// Replacing '/' in the expectation with kShownSeparator lets one table hold on every system.
TEST_P(NamesMessageTest, NamesTakeTheSystemSeparator) {
  const NamesCase& c = GetParam();
  std::string shown = c.shown;
  for (char& ch : shown)
    if (ch == '/') ch = kShownSeparator;
  char out[128];
  // 7 is always passed but is read only by a format that has %d.
  FormatNamesMessage(out, sizeof out, c.format, c.name, 7);
  EXPECT_EQ(std::string(out), shown);
}

// "%-6s" pads "a/b" to six columns, and "%.3s" cuts after the separator has already changed. "no
// name" never reads its argument.
INSTANTIATE_TEST_SUITE_P(
    Report, NamesMessageTest,
    ::testing::Values(NamesCase{"Cannot open %s", "dir\\a.txt", "Cannot open dir/a.txt"},
                      NamesCase{"\"%s\" (%d)", "\\home\\me", "\"/home/me\" (7)"},
                      NamesCase{"%-6s|%d%%", "a\\b", "a/b   |7%"},
                      NamesCase{"%.3s", "a\\bcd", "a/b"},
                      NamesCase{"no name", "x\\y", "no name"}));

TEST(FormatNamesMessage, TextAroundTheNameIsKept) {
  char out[64];
  // The backslashes in the format itself stay; only the %s argument takes the separator.
  FormatNamesMessage(out, sizeof out, "C:\\Evil %s ^a\\d+$", "a\\b");
  EXPECT_EQ(std::string(out), std::string("C:\\Evil a") + kShownSeparator + "b ^a\\d+$");
  char tiny[6];
  // Six bytes hold five characters and the terminator, and the return value counts those five.
  EXPECT_EQ(FormatNamesMessage(tiny, sizeof tiny, "%s and more", "abc"), 5);
  EXPECT_STREQ(tiny, "abc a");
}

}  // namespace
