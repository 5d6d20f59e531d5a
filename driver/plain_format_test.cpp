// The installer's small formatter against the C library's snprintf, the reference, for every
// conversion the core uses, with cuts at several buffer sizes.
#include "driver/plain_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The argument patterns the cases need, so that Format can pass the same arguments to either
// formatter.
enum Arguments { kText, kNumber, kTextThenNumber, kTwoTexts };

struct Case {
  const char* format;
  Arguments arguments;
  const char* text;
  int number;
};

// The cases cover a negative, a zero, an all-ones hex value, a precision both shorter and longer
// than its text, "%%" and an empty text.
const Case kCases[] = {
    {"%s%s", kTwoTexts, "C:\\Apps\\", 0},
    {"%c:\\", kNumber, "", 'D'},
    {"rtmp%d", kNumber, "", 42},
    {"rtmp%d", kNumber, "", -7},
    {"%d", kNumber, "", 0},
    {"%s.%d.tmp", kTextThenNumber, "old.txt", 3},
    {"\\x%02X", kNumber, "", 0x0A},
    {"\\x%02X", kNumber, "", 0xFE},
    {"%08x", kNumber, "", static_cast<int>(0x1234ABCDu)},
    {"%08x", kNumber, "", static_cast<int>(0xFFFFFFFFu)},
    {"%.5s ended with exit code %d", kTextThenNumber, "program.exe", 2},
    {"%.1000s was ended by signal %d", kTextThenNumber, "tool", 9},
    {"%s%u", kTextThenNumber, "VopSFX", 12345},
    {"100%% of %s", kText, "files", 0},
    {"%s", kText, "", 0},
};

// The same case and arguments go to both formatters; reference picks std::snprintf.
int Format(bool reference, char* out, size_t size, const Case& c) {
  switch (c.arguments) {
    case kText:
      return reference ? std::snprintf(out, size, c.format, c.text)
                       : FormatPlain(out, size, c.format, c.text);
    case kNumber:
      return reference ? std::snprintf(out, size, c.format, c.number)
                       : FormatPlain(out, size, c.format, c.number);
    case kTextThenNumber:
      return reference ? std::snprintf(out, size, c.format, c.text, c.number)
                       : FormatPlain(out, size, c.format, c.text, c.number);
    case kTwoTexts:
      return reference ? std::snprintf(out, size, c.format, c.text, c.text)
                       : FormatPlain(out, size, c.format, c.text, c.text);
  }
  return -1;
}

TEST(PlainFormat, MatchesTheCLibraryForTheConversionsInUse) {
  for (const Case& c : kCases) {
    // A size of 1 leaves room only for the terminator, and sizes 4 and 8 cut most results.
    for (size_t size : {64u, 8u, 4u, 1u}) {
      char expected[64], actual[64];
      // Both buffers start as 'x', so comparing all 64 bytes checks that neither formatter writes
      // past its size.
      std::memset(expected, 'x', sizeof expected);
      std::memset(actual, 'x', sizeof actual);
      // The returned lengths must match as well, including for cut results.
      EXPECT_EQ(Format(false, actual, size, c), Format(true, expected, size, c))
          << c.format << " in " << size << " bytes";
      EXPECT_EQ(std::string(actual, sizeof actual), std::string(expected, sizeof expected))
          << c.format << " in " << size << " bytes";
    }
  }
}

// A size of 0 stores nothing, not even a terminator, yet still reports the 3 characters needed.
TEST(PlainFormat, WritesNothingIntoAnEmptyBuffer) {
  char byte = 'x';
  EXPECT_EQ(FormatPlain(&byte, 0, "%s", "abc"), 3);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
