#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first and last code point of every sequence length, and a surrogate's value.
TEST(Utf8, EncodesEachLengthAtItsBounds) {
  const struct {
    uint32_t codePoint;
    const char* bytes;
  } cases[] = {
      {0x00, ""},  // written, as one byte, like any other
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    char out[4];
    int n = EncodeUtf8(c.codePoint, out);
    std::string expected = c.codePoint == 0 ? std::string(1, '\0') : std::string(c.bytes);
    EXPECT_EQ(std::string(out, n), expected) << std::hex << c.codePoint;
  }
}

}  // namespace
