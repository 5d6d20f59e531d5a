// The single-byte code page tables against characters read off the published code charts, the
// double-byte pages' conversions against the same charts, and the conversions both ways.
#include "platform/code_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One letter of each page, checked against the charts, not against the table's own source.
TEST(CodePagesTest, TablesHoldTheChartsLetters) {
  struct Case {
    int page;
    unsigned byte;
    uint16_t unicode;
  } cases[] = {
      {1252, 0x80, 0x20AC},  // euro sign
      {1252, 0xE4, 0x00E4},  // a with diaeresis
      {1252, 0x81, 0},       // unassigned
      {1250, 0x8A, 0x0160},  // S with caron
      {1251, 0xC0, 0x0410},  // Cyrillic A
      {1253, 0xC1, 0x0391},  // Greek Alpha
      {1254, 0xD0, 0x011E},  // G with breve
      {1255, 0xE0, 0x05D0},  // Hebrew alef
      {1255, 0xFD, 0x200E},  // left-to-right mark
      {1256, 0xC7, 0x0627},  // Arabic alef
      {1257, 0xC0, 0x0104},  // A with ogonek
      {1258, 0xD2, 0x0309},  // combining hook above
      {874, 0xA1, 0x0E01},   // Thai ko kai
  };
  for (const Case& c : cases) {
    const uint16_t* page = SingleByteCodePage(c.page);
    ASSERT_NE(page, nullptr) << c.page;
    EXPECT_EQ(page[c.byte - 0x80], c.unicode) << c.page << " byte " << std::hex << c.byte;
  }
  for (int other : {437, 850, 932, 65001, 0}) EXPECT_EQ(SingleByteCodePage(other), nullptr);
}

// Every byte with a character goes to UTF-8 and back to itself, on every page.
TEST(CodePagesTest, EveryByteRoundTrips) {
  for (int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const uint16_t* table = SingleByteCodePage(page);
    for (int b = 0x20; b < 0x100; ++b) {
      if (b >= 0x80 && table[b - 0x80] == 0) continue;
      char text[2] = {static_cast<char>(b), 0};
      char utf8[8];
      CodePageToUtf8(text, page, utf8, sizeof utf8);
      std::string back;
      uint32_t bad = 0;
      ASSERT_TRUE(Utf8ToCodePage(utf8, page, back, &bad)) << page << " " << b;
      EXPECT_EQ(back, std::string(text)) << page << " " << b;
    }
  }
}

// Characters of each double-byte page and their bytes off its chart, both ways; ASCII stays.
TEST(CodePagesTest, DoubleBytePagesFollowTheirCharts) {
  struct Case {
    int page;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {932, "A\xE8\xA1\xA8\xE3\x82\xBD", "A\x95\x5C\x83\x5C"},     // 表 ソ: second bytes 0x5C
      {932, "\xEF\xBD\xB1", "\xB1"},                               // half-width katakana A, one byte
      {936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},         // 中文
      {949, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xC7\xD1\xB1\xB9\xBE\xEE"},  // 한국어
      {950, "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},         // 中文
      {950, "\xE5\x8A\x9F", "\xA5\x5C"},                          // 功
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_TRUE(IsDoubleByteCodePage(c.page));
    std::string bytes;
    uint32_t bad = 0;
    ASSERT_TRUE(Utf8ToCodePage(c.utf8, c.page, bytes, &bad)) << std::hex << bad;
    EXPECT_EQ(bytes, c.bytes);
    char utf8[64];
    CodePageToUtf8(c.bytes.c_str(), c.page, utf8, sizeof utf8);
    EXPECT_EQ(std::string(utf8), c.utf8);
  }
  for (int other : {874, 1252, 437, 65001}) EXPECT_FALSE(IsDoubleByteCodePage(other));
}

TEST(CodePagesTest, CharactersAPageLacksAreNamed) {
  struct Case {
    const char* label;
    int page;
    std::string utf8;
    uint32_t bad;
  } cases[] = {
      {"Hebrew in Western European", 1252, "ok \xD7\x90", 0x05D0},
      {"euro sign in Cyrillic, at 0x88", 1251, "\xE2\x82\xAC", 0},  // 1251 has it at 0x88
      {"a character beyond the BMP", 1252, "\xF0\x9F\x98\x80", 0x1F600},
      {"a lone continuation byte", 1252, "a\x80", 0xFFFD},
      {"an over-long slash", 1252, "\xC0\xAF", 0xFFFD},
      {"a cut sequence", 1252, "\xE2\x82", 0xFFFD},
      {"a surrogate", 1252, "\xED\xA0\x80", 0xFFFD},
      {"an unknown page", 437, "\xC3\xA4", 0xE4},
      {"Hangul in Japanese, after a kanji", 932, "\xE8\xA1\xA8\xED\x95\x9C", 0xD55C},
      {"Thai in Simplified Chinese", 936, "ok \xE0\xB8\x81", 0x0E01},
      {"Thai in Korean", 949, "\xE0\xB8\x81", 0x0E01},
      {"a character beyond the BMP in Traditional Chinese", 950, "\xF0\x9F\x98\x80", 0x1F600},
      {"bad UTF-8 for a double-byte page", 932, "\xE8\xA1", 0xFFFD},
      {"kanji in Japanese", 932, "\xE8\xA1\xA8", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    uint32_t bad = 0;
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.page, out, &bad), c.bad == 0);
    if (c.bad != 0) {
      EXPECT_EQ(bad, c.bad);
    }
  }
}

TEST(CodePagesTest, Utf8OutputIsCutBetweenCharacters) {
  char out[6];
  CodePageToUtf8("\xE4\xF6\xFC", 1252, out, sizeof out);  // 6 bytes of UTF-8 do not fit in 5
  EXPECT_STREQ(out, "\xC3\xA4\xC3\xB6");
  CodePageToUtf8("a\x81z", 1252, out, sizeof out);  // a byte without a character
  EXPECT_STREQ(out, "a?z");
  CodePageToUtf8("\x95\x5C\x83\x5C", 932, out, sizeof out);  // 表ソ: 6 bytes of UTF-8
  EXPECT_STREQ(out, "\xE8\xA1\xA8");
}

}  // namespace
