/*
 * Unit tests for the character-set helpers in platform/charset.h: UTF-8 decoding into UTF-16, raw
 * little-endian byte copies, ANSI/OEM/UTF-8 conversions, printable-ASCII checks and the
 * wide-string routines. Each test fills its output buffers with a sentinel before the call, so the
 * expectations also show how far each routine writes. Tests that depend on the narrow encoding
 * call BuildDbcsTable first, and POSIX-only cases sit under #ifndef _WIN32.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// size is the unit count handed to Utf8ToWide and includes room for the terminator.
struct Utf8Case {
  const char* label;
  std::string bytes;
  size_t size;
  std::u16string expected;
};

class Utf8ToWideTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWideTest, Decodes) {
  const Utf8Case& c = GetParam();
  // Four spare units filled with 0xAAAA act as a sentinel, so a write at or past index size shows
  // up.
  std::vector<WChar> out(c.size + 4, 0xAAAA);
  Utf8ToWide(c.bytes.c_str(), out.data(), c.size);
  EXPECT_EQ(std::u16string(out.data()), c.expected);
  EXPECT_EQ(out[c.size], 0xAAAA);  // nothing past the given size
}

// The label of each case becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Charset, Utf8ToWideTest,
    ::testing::Values(Utf8Case{"TwoByte", "\x41\xC3\xA9", 16, u"\x0041\x00E9"},
                      Utf8Case{"Surrogates", "\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00"},
                      Utf8Case{"StrayContinuation", "\x41\x80\x42", 16, u"A"},
                      Utf8Case{"NoRoomForPair", "\xF0\x9F\x98\x80", 2, u""},
                      Utf8Case{"RoomForPair", "\xF0\x9F\x98\x80", 3, u"\xD83D\xDE00"},
                      Utf8Case{"ThreeByte", "\xE2\x82\xAC!", 16, u"\x20AC!"},
                      Utf8Case{"MissingContinuation", "a\xE2\x82", 16, u"a"},
                      Utf8Case{"FiveByteLead", "a\xF8\x80", 16, u"a"},
                      Utf8Case{"AboveUnicode", "a\xF4\x90\x80\x80", 16, u"a"},
                      Utf8Case{"Overlong", "\xC0\xAF", 16, u"/"},
                      Utf8Case{"CutBySize", "abcdef", 4, u"abc"},
                      Utf8Case{"SizeOne", "abc", 1, u""}),
    [](const auto& info) { return std::string(info.param.label); });

// WideToRaw writes each unit as two bytes, low byte first, with 0x41 becoming 0x41 then 0. With a
// count of 10 it stops after the terminator's two zero bytes, leaving byte 6 untouched. With a
// count of 1 it writes only the first unit's two bytes.
TEST(CharsetTest, RawConversionsStopAtTheTerminatorOrCount) {
  const WChar ab[] = {0x0041, 0x0042, 0};
  uint8_t bytes[12];
  std::memset(bytes, 0xEE, sizeof bytes);
  WideToRaw(ab, bytes, 10);
  const uint8_t expected[] = {0x41, 0, 0x42, 0, 0, 0, 0xEE};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  std::memset(bytes, 0xEE, sizeof bytes);
  WideToRaw(ab, bytes, 1);
  EXPECT_EQ(bytes[2], 0xEE);

  // RawToWide pairs the bytes low byte first and stops after the zero unit, so the fourth slot
  // keeps its 9.
  const uint8_t raw[] = {0x34, 0x12, 0xCD, 0xAB, 0, 0, 0x55, 0x55};
  WChar out[5] = {9, 9, 9, 9, 9};
  RawToWide(raw, out, 5);
  EXPECT_EQ(out[0], 0x1234);
  EXPECT_EQ(out[1], 0xABCD);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 9);
}

TEST(CharsetTest, AnsiAndWideRoundTrip) {
  BuildDbcsTable();
  const std::u16string names[] = {u"plain.txt", u"caf\x00E9.txt"};
  for (const std::u16string& name : names) {
    char narrow[kNameUnits];
    WChar back[kNameUnits];
    ASSERT_TRUE(WideToAnsi(name.c_str(), narrow, sizeof narrow));
    ASSERT_TRUE(AnsiToWide(narrow, back, kNameUnits));
    EXPECT_EQ(std::u16string(back), name);
  }
  char tiny[3];
  // A three-byte or three-unit buffer cannot hold six characters plus a terminator, so each
  // direction reports failure.
  EXPECT_FALSE(WideToAnsi(u"abcdef", tiny, sizeof tiny));
  WChar tinyWide[3];
  EXPECT_FALSE(AnsiToWide("abcdef", tinyWide, 3));
}

// The document converter writes the UTF-8 form three bytes into the buffer it reads from.
TEST(CharsetTest, AnsiToUtf8MayOverlapAndFailsWithoutWriting) {
  char buffer[16] = "Caf\xE9 ok";
  // dest begins three bytes into the same array and has 13 bytes of room, which exercises
  // overlapping source and destination.
  ASSERT_TRUE(AnsiToUtf8(buffer, buffer + 3, sizeof buffer - 3));
#ifdef _WIN32
  EXPECT_STREQ(buffer + 3, "Caf\xC3\xA9 ok");  // ANSI code page 1252
#else
  EXPECT_STREQ(buffer + 3, "Caf\xE9 ok");  // the narrow encoding is UTF-8 already
#endif
  char small[8] = "abcdefg";
  // Eight characters need nine bytes, so the call fails, and the check after it shows the old
  // contents are kept.
  EXPECT_FALSE(AnsiToUtf8("abcdefgh", small, sizeof small));
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_TRUE(AnsiToUtf8("", small, 1));
  EXPECT_STREQ(small, "");
}

TEST(CharsetTest, OemConversions) {
  BuildDbcsTable();
  // 0x80 is C-cedilla and 0x87 c-cedilla in the OEM code page (437).
  char ansi[kNameUnits];
  OemToAnsi("a\x80z", ansi);
  WChar wide[8];
  ASSERT_TRUE(AnsiToWide(ansi, wide, 8));
  EXPECT_EQ(std::u16string(wide), u"a\x00C7z");
  char oem[kNameUnits];
  AnsiToOem(ansi, oem);
  EXPECT_STREQ(oem, "a\x80z");
  char inPlace[kNameUnits] = "x\x87y";
  OemToAnsi(inPlace, inPlace);
  // The expected in-place result is chosen by the earlier conversion's length. Four bytes for "a",
  // the converted byte and "z" mean the converted character took two bytes.
  EXPECT_STREQ(inPlace, ansi[0] == 'a' && std::strlen(ansi) == 4 ? "x\xC3\xA7y" : "x\xE7y");
  EXPECT_STREQ(OemToAnsiStatic("plain"), "plain");
  EXPECT_EQ(OemUpper('a'), 'A');
  EXPECT_EQ(OemUpper('1'), '1');
  EXPECT_EQ(OemUpper(0x87), 0x80);
}

#ifndef _WIN32
// POSIX: the narrow encoding is UTF-8 and every UTF-16 name survives a round trip.
TEST(CharsetPosixTest, Utf8IsTheNarrowEncoding) {
  BuildDbcsTable();
  // multiByte is expected to stay false when the narrow encoding is UTF-8.
  EXPECT_FALSE(DbcsTable.multiByte);
  // Lone high and low surrogates are included to show that even unpaired units come back
  // unchanged.
  const std::u16string names[] = {u"\x0416\x0438\x0437\x043D\x044C", u"\xD83D\xDE00.txt",
                                  u"lone\xD800x", u"\xDC00"};
  for (const std::u16string& name : names) {
    char narrow[kNameUnits];
    WChar back[kNameUnits];
    ASSERT_TRUE(WideToAnsi(name.c_str(), narrow, sizeof narrow));
    ASSERT_TRUE(AnsiToWide(narrow, back, kNameUnits));
    EXPECT_EQ(std::u16string(back), name);
  }
  char narrow[8];
  ASSERT_TRUE(WideToAnsi(u"\x00E9", narrow, sizeof narrow));
  EXPECT_STREQ(narrow, "\xC3\xA9");
  WChar wide[4];
  ASSERT_TRUE(AnsiToWide("\xFF", wide, 4));  // invalid UTF-8
  EXPECT_EQ(wide[0], 0xFFFD);
  // NextChar steps over whole sequences and never past the terminator.
  const char text[] = "\xE2\x82\xAC" "a\xE2\x82";
  EXPECT_EQ(NextChar(text), text + 3);
  EXPECT_EQ(NextChar(text + 3), text + 4);
  // At text+4 a three-byte lead has only one continuation before the terminator, so the step ends
  // at text+6 and goes no further.
  EXPECT_EQ(NextChar(text + 4), text + 6);
  EXPECT_EQ(*NextChar(text + 4), 0);
}

TEST(CharsetPosixTest, Cp437IsLosslessAndUnknownCharactersBecomeQuestionMarks) {
  char oem[129];
  // Every byte from 0x80 to 0xFF is tested, and each must map back to itself.
  for (int i = 0; i < 128; ++i) oem[i] = static_cast<char>(0x80 + i);
  oem[128] = 0;
  char ansi[kNameUnits], back[kNameUnits];
  OemToAnsi(oem, ansi);
  AnsiToOem(ansi, back);
  EXPECT_STREQ(back, oem);
  AnsiToOem("\xD0\x96-\xF0\x9F\x98\x80", back);  // Cyrillic Zhe and an emoji
  EXPECT_STREQ(back, "?-?");
  char cut[4];
  // Each 0x80 becomes two bytes, so a four-byte buffer holds one pair plus the terminator; the
  // second pair would need five bytes.
  OemToAnsi("\x80\x80", cut, sizeof cut);  // two bytes each: only one fits
  EXPECT_STREQ(cut, "\xC3\x87");
}
#endif

TEST(CharsetTest, PrintableAscii) {
  // 0x7F counts as printable here, while a tab does not.
  EXPECT_TRUE(IsPrintableAscii("Hello ~\x7F"));
  EXPECT_FALSE(IsPrintableAscii("tab\t"));
  EXPECT_FALSE(IsPrintableAscii("\xE9"));
  EXPECT_TRUE(IsPrintableAscii(""));
  EXPECT_TRUE(IsPrintableAsciiW(u"Hello"));
  EXPECT_FALSE(IsPrintableAsciiW(u"caf\x00E9"));
  EXPECT_FALSE(IsPrintableAsciiW(u"\x001F"));
  EXPECT_EQ(EmptyIfNull(nullptr)[0], 0);
  const WChar* s = u"x";
  EXPECT_EQ(EmptyIfNull(s), s);
}

TEST(CharsetTest, WideStringRoutines) {
  WChar buffer[16];
  WideCopy(buffer, u"abc");
  WideAppend(buffer, u"d;e;f");
  EXPECT_EQ(std::u16string(buffer), u"abcd;e;f");
  EXPECT_EQ(WideLength(buffer), 8u);
  EXPECT_EQ(WideFindChar(buffer, ';'), buffer + 4);
  EXPECT_EQ(WideFindLastChar(buffer, ';'), buffer + 6);
  EXPECT_EQ(WideFindChar(buffer, 'z'), nullptr);
  // WideFindAny returns the earliest position holding any listed character: 'e' at index 5 comes
  // before 'f' at index 7.
  EXPECT_EQ(WideFindAny(buffer, u"fe"), buffer + 5);
  EXPECT_EQ(WideFindAny(buffer, u"xy"), nullptr);
  EXPECT_EQ(WideCompare(u"ab", u"ab"), 0);
  EXPECT_EQ(WideCompare(u"ab", u"abc"), -1);
  EXPECT_EQ(WideCompare(u"b", u"a"), -1);
  // Parsing stops at the first non-digit, and a string with no leading digits yields 0.
  EXPECT_EQ(WideToNumber(u"1234x5"), 1234u);
  EXPECT_EQ(WideToNumber(u"x"), 0u);
  // The bounded copy neither pads nor terminates when the count runs out first.
  WChar bounded[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  WideCopyN(bounded, u"abcdef", 3);
  EXPECT_EQ(bounded[2], 'c');
  EXPECT_EQ(bounded[3], 7);
  // The source ends before the count does, so the terminator lands at index 2 and nothing after it
  // is padded.
  WideCopyN(bounded, u"ab", 6);
  EXPECT_EQ(bounded[2], 0);
  EXPECT_EQ(bounded[3], 7);
}

}  // namespace
