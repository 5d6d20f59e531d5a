// Names shown on a terminal: control characters appear escaped, everything else as it is.
#include "report/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
  const char* text;
  const char* shown;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, ControlCharactersAreShownNotSent) {
  char out[64];
  EscapeControlCharacters(GetParam().text, out, sizeof out);
  EXPECT_STREQ(out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Report, EscapeTest,
    ::testing::Values(EscapeCase{"plain.txt", "plain.txt"},
                      EscapeCase{"a\x1b[2Jb", "a\\x1B[2Jb"},
                      EscapeCase{"bell\a\r\n", "bell\\x07\\x0D\\x0A"},
                      EscapeCase{"del\x7f", "del\\x7F"},
                      EscapeCase{"csi\xc2\x9b" "31m", "csi\\x9B31m"},  // U+009B in UTF-8
                      EscapeCase{"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
                      EscapeCase{"", ""}));

TEST(EscapeControlCharacters, CutsOnlyWholeEscapes) {
  char out[8];
  EscapeControlCharacters("ab\x1b\x1b", out, sizeof out);
  EXPECT_STREQ(out, "ab\\x1B");
  char tiny[1];
  EscapeControlCharacters("abc", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
