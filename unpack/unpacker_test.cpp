// The LZ decoder on streams built symbol by symbol: every symbol kind and its state, the
// distance adjustments, table sets and end markers across solid files, the output limit, the
// input refill, and damaged input (which must end without leaving the buffers).
#include "unpack/unpacker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/lz_test_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes DecodeOne(const Bytes& packed, uint64_t limit = UINT64_MAX) {
  MemoryUnpackStream io(packed);
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(limit);
  u.Unpack(29, false);
  return io.out;
}

// A reference model of the output: literal bytes and (length, distance) copies.
struct Model {
  Bytes out;
  void Lit(const char* s) {
    while (*s) out.push_back(static_cast<uint8_t>(*s++));
  }
  void Copy(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
  }
};

TEST(UnpackerTest, OtherMethodsNeitherReadNorWrite) {
  for (int method : {0, 15, 20, 26, 28, 30, 35, 37, 50}) {
    MemoryUnpackStream io({1, 2, 3, 4});
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(100);
    u.Unpack(method, false);
    EXPECT_TRUE(io.requests.empty()) << method;
    EXPECT_TRUE(io.out.empty()) << method;
  }
}

TEST(UnpackerTest, BothVersionsDecodeLiterals) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Literals("hello");
  s.EndOfFile(true);
  Bytes packed = s.Finish();
  for (int method : {29, 36}) {
    MemoryUnpackStream io(packed);
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(5);
    u.Unpack(method, false);
    EXPECT_EQ(Text(io.out), "hello") << method;
  }
}

TEST(UnpackerTest, MatchSymbolsAndTheirState) {
  LzTestStream s;
  Model m;
  s.Tables(LzTestStream::FullTables());
  s.Sym(lz::kRepeatLastMatch);  // no match yet: nothing
  s.Literals("abcdefgh");
  m.Lit("abcdefgh");
  s.LongMatch(2, 3);  // length 2 + 3 = 5, overlapping distance 3
  m.Copy(5, 3);
  s.Sym(lz::kRepeatLastMatch);  // the same 5 at distance 3 again
  m.Copy(5, 3);
  s.Sym(lz::kShortMatch + 2);  // base 8 + 1 + 3 extra bits (5) = distance 14
  s.Bits(5, 3);
  m.Copy(2, 14);
  s.LongMatch(0, 1);  // distance 1: a run of 3
  m.Copy(3, 1);
  // Recent distances now 1, 14, 3, 0. Symbol 260 takes 14 to the front; length slot 9 is
  // 10 + 2 plus one extra bit.
  s.Sym(lz::kRecentDistance + 1);
  s.Sym(LzTestStream::kRepLen + 9);
  s.Bits(1, 1);
  m.Copy(13, 14);
  s.Sym(lz::kRecentDistance + 2);  // 14, 1, 3: distance 3
  s.Sym(LzTestStream::kRepLen + 0);
  m.Copy(2, 3);
  s.Sym(lz::kRecentDistance + 0);  // 3 again
  s.Sym(LzTestStream::kRepLen + 1);
  m.Copy(3, 3);
  s.Sym(lz::kRepeatLastMatch);  // the last match was length 3 at distance 3
  m.Copy(3, 3);
  s.EndOfFile(true);
  EXPECT_EQ(DecodeOne(s.Finish()), m.out);
}

// Copies whose distance is shorter than their length repeat the last distance bytes, for every
// short period and for lengths around the word size and the copy's piece sizes (8, 16, 32).
TEST(UnpackerTest, OverlappingCopiesRepeatThePeriod) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  Model m;
  s.Literals("0123456789abcdefghij");
  m.Lit("0123456789abcdefghij");
  for (uint32_t distance = 1; distance <= 40; distance++) {
    for (uint32_t lengthValue : {0u, 1u, 4u, 5u, 6u, 12u, 13u, 28u, 29u, 30u, 37u, 60u, 255u}) {
      s.LongMatch(lengthValue, distance);
      m.Copy(lengthValue + 3, distance);
      s.Literals("z");
      m.Lit("z");
    }
  }
  s.EndOfFile(true);
  EXPECT_EQ(DecodeOne(s.Finish()), m.out);
}

// Main-table lengths under which the literals 'a'..'h' have 4-bit codes, so that two of them
// fit in one lookup entry; every other main symbol has a 10-bit code.
std::vector<uint8_t> PairTables() {
  std::vector<uint8_t> t = LzTestStream::FullTables();
  std::fill(t.begin(), t.begin() + lz::kMainSymbols, 10);
  for (int c = 'a'; c <= 'h'; c++) t[c] = 4;
  return t;
}

// Literals decoded two at a time: runs of even and odd length between matches and long-coded
// literals, a pair right before a block end and a switch to new tables, and a pair as the last
// thing in the input.
TEST(UnpackerTest, LiteralPairsAroundOtherSymbols) {
  struct Case {
    const char* name;
    bool endMarker;  // false: the input simply ends after the symbols (the limit stops output)
  };
  const Case cases[] = {{"with end marker", true}, {"input ends", false}};
  for (const Case& c : cases) {
    LzTestStream s;
    Model m;
    s.Tables(PairTables());
    s.Literals("abcdefgh");  // four pairs
    m.Lit("abcdefgh");
    s.Literals("abc");  // a pair, then a single literal before a match
    m.Lit("abc");
    s.LongMatch(2, 3);
    m.Copy(5, 3);
    s.Literals("aXb");  // a short code, a long one, a short one
    m.Lit("aXb");
    s.Sym(lz::kShortMatch);
    s.Bits(1, 2);
    m.Copy(2, 2);
    s.Literals("hg");  // a pair right before the block end
    m.Lit("hg");
    s.NewTablesFollow();
    s.Tables(LzTestStream::FullTables());  // 9-bit literals: no pairs
    s.Literals("xyz");
    m.Lit("xyz");
    s.NewTablesFollow();
    s.Tables(PairTables());
    s.Literals("ab");  // a pair right after new tables
    m.Lit("ab");
    s.LongMatch(0, 1);
    m.Copy(3, 1);
    s.Literals("cdefg");  // ends in a single literal...
    m.Lit("cdefg");
    if (c.endMarker) {
      s.EndOfFile(true);
      s.Literals("ab");  // ...and nothing after the end marker is decoded
    } else {
      s.Literals("ha");  // ...or in a pair, as the last bits of the input
      m.Lit("ha");
    }
    EXPECT_EQ(Text(DecodeOne(s.Finish(), m.out.size())), Text(m.out)) << c.name;
  }
}

// Literals and copies where the window wraps around: a pair split by the window's end, single
// literals at its last byte, match copies whose destination or source crosses the end, and
// copies from (almost) one window back, which read the bytes a window's length ago: those
// must not have been touched by the literal or copy just before.
TEST(UnpackerTest, LiteralsAndCopiesAcrossTheWindowsEnd) {
  struct Copy {
    uint32_t length, distance;
  };
  struct Case {
    const char* name;
    int64_t start;  // where the case's symbols begin, relative to the window's end
    const char* literals;
    std::vector<Copy> copies;  // long matches after the literals
  };
  const uint32_t kWindow = lz::kWindowSize;
  const Case cases[] = {
      {"pair split by the end", -1, "ab", {}},
      {"single literal at the last byte", -1, "a", {{7, 2}}},
      {"literals up to the end", -3, "abc", {}},
      {"copy crossing the end", -5, "", {{40, 100}}},
      {"short period crossing the end", -3, "", {{30, 3}}},
      {"copy just before the end", -40, "", {{37, 17}}},
      {"source crossing the end", 10, "", {{30, 20}}},
      {"one window back", 5, "", {{12, kWindow}}},
      {"single literal, then one window back", 5, "a", {{12, kWindow}}},
      {"pair, then one window back", 5, "ab", {{12, kWindow}}},
      {"copy, then almost one window back", 100, "", {{10, 100}, {20, kWindow - 8}}},
      {"short copy, then almost one window back", 100, "", {{3, 40}, {30, kWindow - 2}}},
  };
  for (const Case& c : cases) {
    LzTestStream s;
    Model m;
    s.Tables(PairTables());
    std::mt19937 rng(5);
    std::string seed;
    for (int i = 0; i < 64; i++) seed += static_cast<char>('a' + rng() % 8);
    s.Literals(seed.c_str());
    m.Lit(seed.c_str());
    // Varied history up to the start: copies from the recent past, literals, and a copy last,
    // so that the case's first literal follows a match.
    const uint64_t start = kWindow + c.start;
    while (m.out.size() + 600 < start) {
      uint32_t lengthValue = rng() % 256;
      uint32_t distance = 1 + rng() % std::min<uint32_t>(4000, m.out.size());
      s.LongMatch(lengthValue, distance);
      m.Copy(lengthValue + 3, distance);
    }
    while (m.out.size() + 3 < start) {
      char one[2] = {static_cast<char>('a' + rng() % 8), 0};
      s.Literals(one);
      m.Lit(one);
    }
    s.LongMatch(0, 1);
    m.Copy(3, 1);
    s.Literals(c.literals);
    m.Lit(c.literals);
    for (const Copy& copy : c.copies) {
      uint32_t bonus = (copy.distance >= lz::kFarDistance1) + (copy.distance >= lz::kFarDistance2);
      s.LongMatch(copy.length - 3 - bonus, copy.distance);
      m.Copy(copy.length, copy.distance);
    }
    s.Literals("hgfedcba");
    m.Lit("hgfedcba");
    s.EndOfFile(true);
    Bytes out = DecodeOne(s.Finish());
    ASSERT_EQ(out.size(), m.out.size()) << c.name;
    EXPECT_TRUE(out == m.out) << c.name;
  }
}

// Long matches from distance 0x2000 gain one length unit and from 0x40000 two; a recent-distance
// match at the same distance does not.
TEST(UnpackerTest, FarDistancesLengthenLongMatchesOnly) {
  struct Case {
    uint32_t distance;
    uint32_t longLength;
  } cases[] = {{0x1FFF, 3}, {0x2000, 4}, {0x3FFFF, 4}, {0x40000, 5}, {0x3FFF00, 5}};
  for (const Case& c : cases) {
    LzTestStream s;
    s.Tables(LzTestStream::FullTables());
    Model m;
    m.Lit("q");
    s.Literals("q");
    while (m.out.size() < c.distance + 16) {  // runs of distance 1 fill the history
      s.LongMatch(255, 1);
      m.Copy(258, 1);
    }
    s.Literals("z");
    m.Lit("z");
    size_t before = m.out.size();
    s.LongMatch(0, c.distance);
    m.Copy(c.longLength, c.distance);
    s.Sym(lz::kRecentDistance);
    s.Sym(LzTestStream::kRepLen);
    m.Copy(2, c.distance);
    s.EndOfFile(true);
    Bytes out = DecodeOne(s.Finish());
    EXPECT_EQ(out.size(), before + c.longLength + 2) << c.distance;
    EXPECT_EQ(out, m.out) << c.distance;
  }
}

// Low-distance symbol 16 makes this far match and the next 15 far matches reuse the previous low
// bits; near matches in between do not count, and a new table set ends the run.
TEST(UnpackerTest, LowDistanceRepeatCoversSixteenFarMatches) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  Model m;
  for (int i = 0; i < 300; i++) {
    char c[2] = {static_cast<char>('A' + (i * 7) % 53), 0};
    s.Literals(c);
    m.Lit(c);
  }
  s.LongMatch(0, 33 + 16 * 3 + 5);  // a far slot: low bits 5 sent and remembered
  m.Copy(3, 33 + 16 * 3 + 5);
  s.LongMatch(0, 65 + 16 * 2 + 5, 16);  // repeat: low bits 5 for this and 15 more
  m.Copy(3, 65 + 16 * 2 + 5);
  for (int i = 0; i < 15; i++) {
    if (i == 7) {
      s.LongMatch(1, 9);  // near slot: no low bits, does not count
      m.Copy(4, 9);
    }
    uint32_t d = 129 + 16 * (i % 4) + 5;
    s.LongMatch(0, d, -1);
    m.Copy(3, d);
  }
  s.LongMatch(0, 200 + 1);  // the run is over: low bits sent again
  m.Copy(3, 201);
  s.EndOfFile(true);
  EXPECT_EQ(DecodeOne(s.Finish()), m.out);
}

// End markers between solid files: 00 keeps the tables, 01 makes the next file read a table
// set, and 1 sends new tables at once (here as differences to the previous set).
TEST(UnpackerTest, EndMarkersAcrossSolidFiles) {
  std::vector<uint8_t> full = LzTestStream::FullTables();
  std::vector<uint8_t> narrow = full;
  for (int i = 0; i < 256; i++) narrow[i] = (i >= 'a' && i <= 'g') ? 3 : 0;
  narrow[lz::kEndOfBlock] = 4;
  for (int i = 257; i < lz::kMainSymbols; i++) narrow[i] = 0;
  narrow[lz::kLongMatch] = 5;
  narrow[lz::kLongMatch + 1] = 5;

  LzTestStream s;
  s.Tables(full);
  s.Literals("one");
  s.EndOfFile(true);  // 00
  Bytes file1 = s.Finish();
  s.Literals("two");  // same tables, no table set
  s.LongMatch(0, 6);  // "one" of the previous file
  s.EndOfFile(false);  // 01
  Bytes file2 = s.Finish();
  s.Tables(narrow, true, &full);
  s.Literals("abc");
  s.NewTablesFollow();
  s.Tables(full);
  s.Literals("XYZ");
  s.EndOfFile(true);
  Bytes file3 = s.Finish();

  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  const char* expected[] = {"one", "twoone", "abcXYZ"};
  Bytes files[] = {file1, file2, file3};
  for (int i = 0; i < 3; i++) {
    io.Next(files[i]);
    io.out.clear();
    u.SetOutputLimit(strlen(expected[i]));
    u.Unpack(29, i > 0);
    EXPECT_EQ(Text(io.out), expected[i]) << i;
  }
  // A non-solid file after them starts from scratch: it needs its own tables.
  io.Next(file2);
  io.out.clear();
  u.SetOutputLimit(6);
  u.Unpack(29, false);
  EXPECT_NE(Text(io.out), "twoone");
}

TEST(UnpackerTest, OutputIsClippedToTheLimit) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Literals("0123456789");
  s.EndOfFile(true);
  Bytes packed = s.Finish();
  const struct {
    uint64_t limit;
    const char* out;
  } cases[] = {{0, ""}, {4, "0123"}, {10, "0123456789"}, {UINT64_MAX, "0123456789"}};
  for (const auto& c : cases) EXPECT_EQ(Text(DecodeOne(packed, c.limit)), c.out) << c.limit;
}

// A repeat-previous code at the first of the 404 lengths repeats length 0.
TEST(UnpackerTest, RepeatAtFirstTableEntryRepeatsZero) {
  LzTestStream s;
  s.w.Put(0, 2);
  for (int i = 0; i < lz::kLengthCodeSymbols; i++) s.w.Put(5, 4);
  s.w.Put(16, 5);  // repeat previous, 3 + 7 = 10 times
  s.w.Put(7, 3);
  std::vector<uint8_t> t(lz::kTableSetSize, 0);
  for (int i = 10; i < lz::kTableSetSize; i++) {
    t[i] = (i >= 'a' && i <= 'c') || i == lz::kEndOfBlock ? 2 : 0;
    s.w.Put(t[i], 5);
  }
  s.SetTables(t);
  s.Literals("cab");
  s.EndOfFile(true);
  EXPECT_EQ(Text(DecodeOne(s.Finish())), "cab");
}

// A filter record that defines a filter without byte code ends the file like damaged data; so
// does a PPM block without the reset flag in a stream that never started a model (no heap to
// continue from).
TEST(UnpackerTest, EmptyFilterDefinitionAndPpmBlockEndDecoding) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Literals("ab");
  s.Sym(lz::kFilterRecord);
  s.Bits(0, 8);  // first byte: no flags, one record byte
  s.Bits(0, 8);  // block offset 0, then a byte-code size of 0
  s.Literals("cd");
  s.EndOfFile(true);
  EXPECT_EQ(Text(DecodeOne(s.Finish())), "ab");

  s.Tables(LzTestStream::FullTables());
  s.Literals("ab");
  s.NewTablesFollow();
  s.w.Align();
  s.Bits(0x80, 8);  // PPM flag, no reset
  s.Bits(0, 32);
  EXPECT_EQ(Text(DecodeOne(s.Finish())), "ab");
}

// Distances reaching before the first decoded byte read the cleared window.
TEST(UnpackerTest, DistanceBeyondDecodedDataReadsZeros) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Literals("x");
  s.LongMatch(0, 1000);
  s.LongMatch(0, 0x3FFFFF);
  s.Literals("y");
  s.EndOfFile(true);
  Bytes expected = {'x', 0, 0, 0, 0, 0, 0, 0, 0, 'y'};  // 3 + 5 bytes copied
  EXPECT_EQ(DecodeOne(s.Finish()), expected);
}

TEST(UnpackerTest, RefillMovesOnlyAfterHalfTheBuffer) {
  MemoryUnpackStream io(Bytes(100000, 7));
  Unpacker u(io);
  u.Init();
  u.input.position = 0;
  u.inputEnd = 0;
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.inputEnd, 32768);
  EXPECT_EQ(u.inputBorder, 32768 - 30);

  u.input.position = 16384;  // not moved: nothing fits
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(io.requests.back(), 0);
  EXPECT_EQ(u.input.position, 16384);

  u.input.position = 16385;  // moved: the unread 16383 bytes go to the front
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.input.position, 0);
  EXPECT_EQ(io.requests.back(), (32768 - 16383) & ~15);
  EXPECT_EQ(u.inputEnd, 16383 + ((32768 - 16383) & ~15));

  io.at = io.packed.size();  // exhausted: true, the extent stays
  int end = u.inputEnd;
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.inputEnd, end);
  EXPECT_EQ(u.inputBorder, end - 30);

  u.input.position = end + 1;  // ran past the data
  EXPECT_FALSE(u.RefillInput());
  io.failAtEnd = true;
  u.input.position = 0;
  EXPECT_FALSE(u.RefillInput());
}

// Random bytes, and a valid stream cut short, corrupted or read through a failing pipeline:
// decoding ends, never writes past the limit and never leaves its buffers (the sanitizer and
// fuzz builds check the last part).
TEST(UnpackerTest, DamagedInputEnds) {
  std::mt19937 rng(11);
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  s.Literals("abcdefghijklmnop");
  for (int i = 0; i < 200; i++) {
    s.LongMatch(rng() % 256, 1 + rng() % 16);
    s.Literals("Q");
  }
  s.EndOfFile(true);
  Bytes valid = s.Finish();

  MemoryUnpackStream io;
  Unpacker u(io);
  u.Init();
  for (int round = 0; round < 300; round++) {
    Bytes packed;
    switch (round % 3) {
      case 0:
        packed.resize(rng() % 3000);
        for (auto& b : packed) b = static_cast<uint8_t>(rng());
        break;
      case 1:
        packed.assign(valid.begin(), valid.begin() + rng() % valid.size());
        break;
      default:
        packed = valid;
        for (int k = 0; k < 4; k++) packed[rng() % packed.size()] ^= 1 << (rng() % 8);
        break;
    }
    io.Next(packed);
    io.out.clear();
    io.failAtEnd = round % 2 == 1;
    io.piece = 1 + rng() % 64;
    uint64_t limit = round % 5 == 0 ? UINT64_MAX : rng() % 100000;
    u.SetOutputLimit(limit);
    u.Unpack(29, round % 4 == 0);
    EXPECT_LE(io.out.size(), limit);
  }
}

}  // namespace
