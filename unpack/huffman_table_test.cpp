// Bit input and the canonical Huffman decode table: the peek at every bit offset, the
// degenerate tables, and the direct lookup against a plain linear search over the bounds.
#include "unpack/huffman_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

void Load(BitInput& in, std::initializer_list<uint8_t> bytes, int bit = 0) {
  std::vector<uint8_t> v(bytes);
  in.SetData(v.data(), static_cast<int>(v.size()));
  in.bit = bit;
}

// Reference decode: the first bound above the peek, by linear search.
uint32_t ReferenceDecode(const HuffmanTable& t, uint32_t peek, int* length) {
  uint32_t v = peek & 0xFFFE;
  int len = 15;
  for (int n = 1; n <= 14; n++)
    if (v < t.limit[n]) {
      len = n;
      break;
    }
  *length = len;
  uint32_t i = t.firstIndex[len] + ((v - t.limit[len - 1]) >> (16 - len));
  if (i >= t.symbolCount) i = 0;
  return t.symbols[i];
}

TEST(BitInputTest, PeekTakesBitsFromThreeBytes) {
  BitInput in;
  Load(in, {0xFF, 0x00, 0x01}, 7);
  EXPECT_EQ(in.Peek16(), 0x8000u);
  Load(in, {0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(in.Peek16(), 0x1234u);
  in.SkipBits(4);
  EXPECT_EQ(in.Peek16(), 0x2345u);
  EXPECT_EQ(in.ReadBits(12), 0x234u);
  EXPECT_EQ(in.position, 2);
  EXPECT_EQ(in.bit, 0);
  EXPECT_EQ(in.ReadBits(3), 0x2u);  // 0x56 = 010 10110
  EXPECT_EQ(in.position, 2);
  EXPECT_EQ(in.bit, 3);
}

TEST(HuffmanTableTest, AllZeroLengthsDecodeSymbolZeroWith15Bits) {
  uint8_t lengths[20] = {};
  HuffmanTable t;
  t.Build(lengths, 20);
  BitInput in;
  Load(in, {0xA5, 0x5A, 0xFF, 0x00, 0x12});
  EXPECT_EQ(t.Decode(in), 0u);
  EXPECT_EQ(in.position * 8 + in.bit, 15);
}

TEST(HuffmanTableTest, SingleOneBitCode) {
  uint8_t lengths[20] = {};
  lengths[5] = 1;
  HuffmanTable t;
  t.Build(lengths, 20);
  for (int n = 1; n < 16; n++) EXPECT_EQ(t.limit[n], 0x8000u) << n;
  BitInput in;
  Load(in, {0x00, 0x00, 0x00});
  EXPECT_EQ(t.Decode(in), 5u);
  EXPECT_EQ(in.bit, 1);
  // A peek of 0x8000 or more takes 15 bits and lands on unfilled entries (0)...
  Load(in, {0x80, 0x00, 0x00});
  EXPECT_EQ(t.Decode(in), 0u);
  EXPECT_EQ(in.position * 8 + in.bit, 15);
  // ...until the index reaches the symbol count, which falls back to entry 0 (symbol 5).
  Load(in, {0x80, 0x26, 0x00});  // index 1 + (0x26 >> 1) = 20
  EXPECT_EQ(t.Decode(in), 5u);
}

TEST(HuffmanTableTest, CanonicalOrderByLengthThenSymbol) {
  // Symbols 0..3 with lengths 2, 1, 3, 3: codes 1 -> 0, 0 -> 10, 2 -> 110, 3 -> 111.
  uint8_t lengths[4] = {2, 1, 3, 3};
  HuffmanTable t;
  t.Build(lengths, 4);
  BitInput in;
  Load(in, {0b01011011, 0b10000000, 0, 0});
  EXPECT_EQ(t.Decode(in), 1u);
  EXPECT_EQ(t.Decode(in), 0u);
  EXPECT_EQ(t.Decode(in), 2u);
  EXPECT_EQ(t.Decode(in), 3u);
  EXPECT_EQ(in.position * 8 + in.bit, 9);
}

// Random length sets (complete, incomplete and over-subscribed alike): the direct lookup and the
// bisection agree with the linear search on every 16-bit peek, through the bit reader and
// through the word decoders, which also return each symbol's extra-bit count.
TEST(HuffmanTableTest, DecodeMatchesLinearSearchOnEveryPeek) {
  std::mt19937 rng(7);
  const int sizes[] = {17, 20, 28, 60, 299};
  for (int round = 0; round < 40; round++) {
    int count = sizes[round % 5];
    bool wide = count > 64;
    uint8_t lengths[299];
    uint8_t extraBits[299];
    int maxLen = 1 + rng() % 15;
    for (int i = 0; i < count; i++) {
      lengths[i] = (rng() % 3 == 0) ? 0 : 1 + rng() % maxLen;
      extraBits[i] = static_cast<uint8_t>(rng() % (wide ? 8 : 32));
    }
    HuffmanTable t;
    t.Build(lengths, count, extraBits);
    BitInput in;
    for (uint32_t peek = 0; peek < 0x10000; peek++) {
      uint8_t bytes[4] = {uint8_t(peek >> 8), uint8_t(peek), 0, 0};
      in.SetData(bytes, 4);
      int refLen;
      uint32_t expected = ReferenceDecode(t, peek, &refLen);
      ASSERT_EQ(t.Decode(in), expected) << "round " << round << " peek " << peek;
      ASSERT_EQ(in.position * 8 + in.bit, refLen);
      // The word decoders see the peek followed by arbitrary bits.
      uint64_t word = uint64_t(peek) << 48 | (rng() & 0xFFFF);
      int length;
      uint32_t extra;
      uint32_t s = wide ? t.DecodeWide(word, &length, &extra)
                        : t.DecodeNarrow(word, &length, &extra);
      ASSERT_EQ(s, expected) << "round " << round << " peek " << peek;
      ASSERT_EQ(length, refLen);
      ASSERT_EQ(extra, extraBits[s]);
    }
  }
}

// Tables built with literal pairs: every entry is what decoding its bits one code at a time
// gives. A pair stands for two literals whose codes lie within the lookup; a single symbol's
// entry consumes its code and its extra bits.
TEST(HuffmanTableTest, LiteralPairEntriesAgreeWithSingleDecodes) {
  std::mt19937 rng(3);
  for (int round = 0; round < 30; round++) {
    uint8_t lengths[299];
    uint8_t extraBits[299];
    int maxLen = 4 + rng() % 12;
    for (int i = 0; i < 299; i++) {
      lengths[i] = (rng() % 4 == 0) ? 0 : 1 + rng() % maxLen;
      extraBits[i] = static_cast<uint8_t>(i < 256 ? 0 : rng() % 8);
    }
    HuffmanTable t;
    t.Build(lengths, 299, extraBits, true);
    for (uint32_t index = 0; index < (1u << HuffmanTable::kQuickBits); index++) {
      uint64_t word = uint64_t(index) << (64 - HuffmanTable::kQuickBits) | (rng() & 0xFFFFF);
      uint32_t q = t.EntryWide(word);
      int first;
      uint32_t s1 = ReferenceDecode(t, static_cast<uint32_t>(word >> 48), &first);
      ASSERT_EQ((q & HuffmanTable::kLiteralFlag) != 0, s1 < 256) << round << " " << index;
      if (q & HuffmanTable::kPairFlag) {
        int second;
        uint32_t s2 = ReferenceDecode(t, static_cast<uint32_t>((word << first) >> 48), &second);
        ASSERT_LT(s2, 256u);
        ASSERT_LE(first + second, HuffmanTable::kQuickBits);
        ASSERT_EQ(HuffmanTable::EntryBits(q), uint32_t(first + second));
        ASSERT_EQ(q & 0xFF, s1);
        ASSERT_EQ((q >> 8) & 0xFF, s2);
      } else {
        ASSERT_EQ(HuffmanTable::EntrySymbol(q), s1);
        ASSERT_EQ(HuffmanTable::EntryBits(q), first + extraBits[s1]);
        ASSERT_EQ(HuffmanTable::EntryExtra(q), extraBits[s1]);
      }
    }
  }
}

// Eight 4-bit literal codes: every index starting with two of them is a pair, and no other.
TEST(HuffmanTableTest, EveryFittingLiteralPairIsJoined) {
  uint8_t lengths[299];
  std::memset(lengths, 10, sizeof(lengths));
  for (int c = 'a'; c <= 'h'; c++) lengths[c] = 4;
  HuffmanTable t;
  t.Build(lengths, 299, nullptr, true);
  int pairs = 0;
  for (uint32_t index = 0; index < (1u << HuffmanTable::kQuickBits); index++) {
    uint32_t q = t.EntryWide(uint64_t(index) << (64 - HuffmanTable::kQuickBits));
    bool expected = (index >> 8) < 8 && ((index >> 4) & 15) < 8;
    ASSERT_EQ((q & HuffmanTable::kPairFlag) != 0, expected) << index;
    if (expected) {
      EXPECT_EQ(q & 0xFF, 'a' + (index >> 8));
      EXPECT_EQ((q >> 8) & 0xFF, 'a' + ((index >> 4) & 15));
      pairs++;
    }
  }
  EXPECT_EQ(pairs, 8 * 8 * 16);
  // Without the option no entry is a pair, and literals are plain symbols.
  t.Build(lengths, 299);
  for (uint32_t index = 0; index < (1u << HuffmanTable::kQuickBits); index++)
    ASSERT_EQ(t.EntryWide(uint64_t(index) << (64 - HuffmanTable::kQuickBits)) &
                  (HuffmanTable::kPairFlag | HuffmanTable::kLiteralFlag),
              0u);
}

}  // namespace
