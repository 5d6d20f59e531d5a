/*
 * Checks the JSON literal builders against the required escapes, valid and malformed UTF-8, and
 * UTF-16 surrogate pairs, lone surrogates included.
 */
#include "tools/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonStringUtf8("plain"), "\"plain\"");
  EXPECT_EQ(JsonStringUtf8("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The ESC byte is escaped too, so terminal colour codes cannot act when the output is shown.
  EXPECT_EQ(JsonStringUtf8("tab\there\nnl\x1b[31m"), "\"tab\\u0009here\\u000anl\\u001b[31m\"");
  EXPECT_EQ(JsonStringUtf8(""), "\"\"");
}

TEST(JsonText, Utf8PassesAndMalformedBecomesReplacement) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},       // four bytes
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},               // a byte that starts nothing
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\""},                  // an encoded surrogate
      {"end\xE2\x82", "\"end\xEF\xBF\xBD\""},                // cut at the terminator
  };
  for (const Case& c : cases) EXPECT_EQ(JsonStringUtf8(c.in), c.out) << c.in;
}

TEST(JsonText, Utf16PairsAndLoneSurrogates) {
  const WChar pair[] = {'x', 0xD83D, 0xDE00, 0};
  EXPECT_EQ(JsonString(pair), "\"x\xF0\x9F\x98\x80\"");
  // The trailing high surrogate sees the terminator as its next unit, so it is unpaired like the
  // leading low one.
  const WChar lone[] = {0xDC00, 'y', 0xD800, 0};
  EXPECT_EQ(JsonString(lone), "\"\xEF\xBF\xBDy\xEF\xBF\xBD\"");
  const WChar accented[] = {0xE9, 0x2713, 0};
  EXPECT_EQ(JsonString(accented), "\"\xC3\xA9\xE2\x9C\x93\"");
}

}  // namespace
