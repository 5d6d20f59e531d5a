// The price-based parse of levels 4 and 5: round trips through our decoder on inputs that lead
// it to every kind of step (recent distances chosen among four, the last match repeated, short
// and far matches, long runs past the longest match), with the input in pieces of every size
// and with filters. Every step it chose must fit the match state the encoder mirrors from the
// decoder, and it must beat the greedy parse. Solid streams and inputs longer than the window
// are tested for every level in lz_encoder_test.cpp.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pack/entry_packer.h"
#include "pack/lz_encoder.h"
#include "tests/support/lz_samples.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lz_sample::FarCopies;
using lz_sample::Interleaved;
using lz_sample::Random;
using lz_sample::Stutter;
using sample::Words;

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
  u.Init();
  u.SetOutputLimit(size);
  u.Unpack(LzEncoder::kUnpackVersion, false);
  return io.out;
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
    u.Init();
    u.SetOutputLimit(c.data.size());
    u.Unpack(LzEncoder::kUnpackVersion, false);
    EXPECT_TRUE(io.out == c.data) << c.name;
  }
}

}  // namespace
