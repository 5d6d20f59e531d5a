// The price-based parse of levels 4 and 5: round trips through our decoder on inputs that lead
// it to every kind of step (recent distances chosen among four, the last match repeated, short
// and far matches, long runs past the longest match), with the input in pieces of every size,
// in solid streams, with filters, and past the window's wrap-around. Every step it chose must
// fit the match state the encoder mirrors from the decoder, and it must beat the greedy parse.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pack/entry_packer.h"
#include "pack/lz_encoder.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Packed {
  Bytes bytes;
  LzEncoder::SymbolCounts counts;
};

Packed Pack(int level, const Bytes& data, size_t piece = 0) {
  LzEncoder e(level);
  Packed p;
  e.BeginFile(false);
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece)
    e.Encode(data.data() + at, std::min(piece, data.size() - at), p.bytes);
  e.EndFile(p.bytes);
  p.counts = e.Counts();
  return p;
}

Bytes Unpack(const Bytes& packed, uint64_t size) {
  MemoryUnpackStream io(packed);
  Unpacker u(io);
  u.init();
  u.setOutputLimit(size);
  u.unpack(LzEncoder::kUnpackVersion, false);
  return io.out;
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes Words(size_t n, uint32_t seed) {
  static const char* words[] = {"price ", "parse ", "path ", "of ", "a ", "match ", "tree ",
                                "node ", "\n", "cost ", "bits ", "block ", "state "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 13];
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Records from a few sources interleaved with short edits: the cheapest step after an edit is
// one of the four recent distances, not always the newest.
Bytes Interleaved(size_t n) {
  std::mt19937 rng(11);
  Bytes pool = Random(1 << 16, 12);
  Bytes b;
  const size_t sources[4] = {0, 1000, 20000, 50000};
  while (b.size() < n) {
    size_t from = sources[rng() % 4] + (b.size() % 997);
    size_t len = 3 + rng() % 12;
    b.insert(b.end(), pool.begin() + from, pool.begin() + from + len);
    b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

// A short pattern over and over with a changing byte between copies: the same match again
// (last-match symbol) and two-byte matches close by.
Bytes Stutter(size_t n) {
  Bytes b;
  std::mt19937 rng(13);
  while (b.size() < n) {
    static const uint8_t pattern[] = {'a', 'b', 'c', 'd', 'e'};
    b.insert(b.end(), pattern, pattern + 5);
    b.push_back(static_cast<uint8_t>('0' + rng() % 4));
    if (rng() % 5 == 0) b.push_back(static_cast<uint8_t>(rng() % 3));
  }
  b.resize(n);
  return b;
}

// Runs far longer than one match, of one byte and of short periods, then random noise.
Bytes LongRuns() {
  Bytes b(5000, 'x');
  for (int i = 0; i < 3000; i++) b.push_back(static_cast<uint8_t>(i % 3));
  for (int i = 0; i < 2000; i++) b.push_back(static_cast<uint8_t>(i % 7 * 31));
  Bytes r = Random(3000, 14);
  b.insert(b.end(), r.begin(), r.end());
  b.insert(b.end(), 700, 0);
  return b;
}

// Far copies with edits: long matches with far-distance bonuses and low-distance symbols.
Bytes FarCopies() {
  Bytes b = Random(280000, 15);
  for (size_t off : {size_t(0x1800), size_t(0x2100), size_t(0x41000)}) {
    Bytes part(b.end() - off, b.end() - off + 3000);
    for (size_t i = 0; i < part.size(); i += 61) part[i] ^= 0x33;
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

// Passages copied again from far and near with a changed byte between copies: long matches,
// which level 4 takes without searching the positions they cover.
Bytes Passages(size_t n) {
  std::mt19937 rng(20);
  Bytes b = Words(20000, 4);
  while (b.size() < n) {
    size_t len = 20 + rng() % 300;
    size_t from = rng() % (b.size() - len);
    b.insert(b.end(), b.begin() + from, b.begin() + from + len);
    b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

struct Case {
  const char* name;
  Bytes data;
  int gain;  // percent the priced parse saves at least against the greedy one; -1: not compared
};
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"empty", {}, -1},
      {"one byte", {9}, -1},
      {"three bytes", {1, 1, 1}, -1},
      {"words", Words(120000, 1), 3},
      {"passages", Passages(200000), 3},
      {"interleaved records", Interleaved(90000), 3},
      {"stutter", Stutter(40000), 3},
      {"long runs", LongRuns(), -1},
      {"random", Random(30000, 16), -1},
      {"far copies", FarCopies(), 0},
      {"x86 code", sample::X86Like(100000, 3), 0},
  };
  return cases;
}

class OptimalParseTest : public ::testing::TestWithParam<int> {};

// Every case comes back whole, in one piece and fed in pieces of several sizes (which must not
// change a byte of the stream), and no step of the chosen paths had to be repaired.
TEST_P(OptimalParseTest, RoundTripsAndIgnoresHowInputIsSplit) {
  const int level = GetParam();
  for (const Case& c : Cases()) {
    Packed whole = Pack(level, c.data);
    EXPECT_EQ(Unpack(whole.bytes, c.data.size()), c.data) << c.name;
    EXPECT_EQ(whole.counts.pathRepairs, 0u) << c.name;
    if (c.data.size() < 5000) continue;
    for (size_t piece : {size_t(1000), size_t(4099), size_t(65536)})
      EXPECT_EQ(Pack(level, c.data, piece).bytes, whole.bytes) << c.name << " in " << piece;
  }
}

// The symbol kinds that depend on the mirrored match state are all chosen somewhere.
TEST_P(OptimalParseTest, UsesEveryKindOfMatch) {
  LzEncoder::SymbolCounts total;
  for (const Case& c : Cases()) {
    Packed p = Pack(GetParam(), c.data);
    total.longMatches += p.counts.longMatches;
    total.recentMatches += p.counts.recentMatches;
    total.lastMatches += p.counts.lastMatches;
    total.shortMatches += p.counts.shortMatches;
    total.lowRepeats += p.counts.lowRepeats;
  }
  EXPECT_GT(total.longMatches, 0u);
  EXPECT_GT(total.recentMatches, 0u);
  EXPECT_GT(total.lastMatches, 0u);
  EXPECT_GT(total.shortMatches, 0u);
}

// Pricing the whole path beats taking the best match at each position: a broken price model or
// a parse that falls back to literals fails this.
TEST_P(OptimalParseTest, SmallerThanTheGreedyParse) {
  for (const Case& c : Cases()) {
    if (c.gain < 0) continue;
    size_t greedy = Pack(3, c.data).bytes.size();
    size_t priced = Pack(GetParam(), c.data).bytes.size();
    EXPECT_LT(priced, greedy - greedy * c.gain / 100) << c.name;
  }
  // Noise stays noise: no worse than the greedy parse by more than a table's worth.
  Bytes noise = Random(100000, 17);
  EXPECT_LT(Pack(GetParam(), noise).bytes.size(), Pack(3, noise).bytes.size() + 200);
}

INSTANTIATE_TEST_SUITE_P(Levels, OptimalParseTest, ::testing::Values(4, 5));

// Level 4 searches less than level 5 but must stay near it in size: a finder that loses most
// matches (a skip run too far, a tree left empty) shows here. Copies of copies, as in
// "passages", are where level 4 loses most (about a fifth): the positions inside long matches
// are not in its tree.
TEST(OptimalParseLevelsTest, LevelFourStaysCloseToLevelFive) {
  for (const Case& c : Cases()) {
    if (c.gain < 0) continue;
    size_t four = Pack(4, c.data).bytes.size();
    size_t five = Pack(5, c.data).bytes.size();
    EXPECT_LT(four, five + five / 4) << c.name;
  }
}

// Solid streams: each file starts with the previous file's match state, tables and tree, with
// each end-of-file marker.
TEST(OptimalParseSolidTest, FilesContinueTheStream) {
  std::vector<Bytes> files = {Words(30000, 2), {}, Stutter(5000), {3}, Interleaved(20000),
                              Words(30000, 2), Random(2000, 18), FarCopies()};
  for (auto end : {LzEncoder::FileEnd::Auto, LzEncoder::FileEnd::KeepTables,
                   LzEncoder::FileEnd::NewTables}) {
    for (int level : {4, 5}) {
      LzEncoder e(level);
      std::vector<Bytes> packed(files.size());
      for (size_t i = 0; i < files.size(); i++) {
        e.BeginFile(i > 0);
        e.Encode(files[i].data(), files[i].size(), packed[i]);
        e.EndFile(packed[i], end);
      }
      EXPECT_EQ(e.Counts().pathRepairs, 0u);
      MemoryUnpackStream io;
      Unpacker u(io);
      u.init();
      for (size_t i = 0; i < files.size(); i++) {
        io.Next(packed[i]);
        io.out.clear();
        u.setOutputLimit(files[i].size());
        u.unpack(LzEncoder::kUnpackVersion, i > 0);
        ASSERT_EQ(io.out, files[i]) << "file " << i << " level " << level;
      }
      // The second copy of the words is one long match after another.
      EXPECT_LT(packed[5].size(), 150u) << level;
    }
  }
}

// Filtered files: the records go out before the first step that reaches their blocks, whatever
// path was chosen.
TEST(OptimalParseFilterTest, FilteredFilesComeBack) {
  const std::vector<Case> cases = {{"x86", sample::X86Like(300000, 4), -1},
                                   {"wav", sample::Wav(40000, 2, 16, 5), -1}};
  for (const Case& c : cases) {
    EntryPacker packer(PackMethod::kLz, 5, false, "");
    PackedEntry packed = packer.Pack(c.data);
    if (packed.method == kMethodStored) continue;
    EXPECT_TRUE(packed.filters.Any()) << c.name;
    MemoryUnpackStream io(packed.data);
    Unpacker u(io);
    u.init();
    u.setOutputLimit(c.data.size());
    u.unpack(LzEncoder::kUnpackVersion, false);
    EXPECT_TRUE(io.out == c.data) << c.name;
  }
}

// More than twice the window: the encoder slides its history and rebases the tree (and level
// 4 the end of the stretch it does not search), the decoder wraps around its ring, and matches
// still reach back across the slide.
TEST(OptimalParseWindowTest, InputLongerThanTheWindow) {
  Bytes data = Words(200000, 3);
  Bytes r = Random(100000, 19);
  data.insert(data.end(), r.begin(), r.end());
  while (data.size() < (17u << 19)) {
    size_t n = data.size();
    Bytes again(data.begin() + n / 4, data.begin() + n / 4 + 300000);
    data.insert(data.end(), again.begin(), again.end());
    data.push_back(static_cast<uint8_t>(n));
  }
  for (int level : {4, 5}) {
    Packed p = Pack(level, data, 1 << 20);
    EXPECT_EQ(p.counts.pathRepairs, 0u) << level;
    EXPECT_LT(p.bytes.size(), data.size() / 20) << level;
    EXPECT_TRUE(Unpack(p.bytes, data.size()) == data) << level;
  }
}

}  // namespace
