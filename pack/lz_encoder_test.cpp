// Round trips through the LZ encoder and decoder: inputs chosen to produce every symbol kind,
// at every level, in one piece and in small pieces, across block and table changes, past the
// window's wrap-around, and as solid sequences ending with each end-of-file marker (the last
// two for every level, the priced parse of levels 4 and 5 included).
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/lz_samples.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(int level, const Bytes& data, size_t piece = 0, size_t blockSymbols = 0) {
  LzEncoder e(level);
  if (blockSymbols) e.SetBlockSymbols(blockSymbols);
  Bytes out;
  e.BeginFile(false);
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece)
    e.Encode(data.data() + at, std::min(piece, data.size() - at), out);
  e.EndFile(out);
  return out;
}

Bytes Unpack(const Bytes& packed, uint64_t size, size_t piece = SIZE_MAX) {
  MemoryUnpackStream io(packed);
  io.piece = piece;
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(size);
  u.Unpack(LzEncoder::kUnpackVersion, false);
  return io.out;
}

using lz_sample::FarCopies;
using lz_sample::Interleaved;
using lz_sample::Random;
using lz_sample::Records;
using lz_sample::Stutter;

using sample::Words;

// Inputs, each small and aimed at a part of the format.
// A block repeated from far back (beyond 0x2000 and 0x40000) with small edits.
Bytes FarRepeats() {
  Bytes head = Random(300000, 4);
  Bytes b = head;
  for (size_t off : {size_t(0x1000), size_t(0x3000), size_t(0x45000)}) {
    Bytes part(b.end() - off, b.end() - off + 4000);
    for (size_t i = 0; i < part.size(); i += 97) part[i] ^= 0x5A;
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}
Bytes Runs() {
  Bytes b;
  for (int i = 0; i < 200; i++) b.insert(b.end(), 1 + i * 7 % 300, static_cast<uint8_t>(i));
  std::string s = "abababababababababcabcabcabcabcabcxyxyxyxyxyxy";
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

struct Input {
  const char* name;
  Bytes data;
};
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two bytes", {0, 0}},
      {"runs and overlaps", Runs()},
      {"text", Words(200000, 1)},
      {"random", Random(70000, 2)},
      {"records", Records(150000)},
      {"far repeats", FarRepeats()},
  };
  return inputs;
}

class LzRoundTripTest : public ::testing::TestWithParam<int> {};

TEST_P(LzRoundTripTest, EveryInputComesBackWhole) {
  int level = GetParam();
  for (const Input& in : Inputs()) {
    Bytes packed = Pack(level, in.data);
    EXPECT_EQ(Unpack(packed, in.data.size()), in.data) << in.name;
    // Fed in small pieces the encoder makes the same stream; read in small pieces the decoder
    // makes the same output.
    if (in.data.size() > 1000) {
      EXPECT_EQ(Pack(level, in.data, 777), packed) << in.name;
      EXPECT_EQ(Unpack(packed, in.data.size(), 33), in.data) << in.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzRoundTripTest, ::testing::Range(1, 6));

TEST(LzEncoderTest, CompressesWhatRepeats) {
  Bytes text = Words(200000, 1);
  EXPECT_LT(Pack(3, text).size(), text.size() / 3);
  Bytes random = Random(70000, 2);
  EXPECT_LT(Pack(3, random).size(), random.size() + random.size() / 50);
}

// The inputs above between them make the encoder use every symbol kind.
TEST(LzEncoderTest, EverySymbolKindIsUsed) {
  LzEncoder e(5);
  Bytes out;
  for (const Input& in : Inputs()) {
    e.BeginFile(false);
    e.Encode(in.data.data(), in.data.size(), out);
    e.EndFile(out);
  }
  const LzEncoder::SymbolCounts& c = e.Counts();
  EXPECT_GT(c.literals, 0u);
  EXPECT_GT(c.longMatches, 0u);
  EXPECT_GT(c.lowRepeats, 0u);
  EXPECT_GT(c.recentMatches, 0u);
  EXPECT_GT(c.lastMatches, 0u);
  EXPECT_GT(c.shortMatches, 0u);
}

// Two-byte matches cost the decoder about as much as long ones: only levels 4 and 5 send them.
TEST(LzEncoderTest, ShortMatchesOnlyAtTheLevelsThatFavourSize) {
  for (int level = 1; level <= 5; level++) {
    LzEncoder e(level);
    Bytes out;
    for (const Input& in : Inputs()) {
      e.BeginFile(false);
      e.Encode(in.data.data(), in.data.size(), out);
      e.EndFile(out);
    }
    if (level >= 4) {
      EXPECT_GT(e.Counts().shortMatches, 0u) << level;
    } else {
      EXPECT_EQ(e.Counts().shortMatches, 0u) << level;
    }
  }
}

// Small blocks: the tables change many times within one file, sent whole or as differences.
TEST(LzEncoderTest, TablesChangeWithinAFile) {
  Bytes data = Words(30000, 1);
  Bytes more = Random(5000, 5);
  data.insert(data.end(), more.begin(), more.end());
  Bytes tail = Records(20000);
  data.insert(data.end(), tail.begin(), tail.end());
  for (size_t block : {1, 7, 100, 5000}) {
    LzEncoder e(3);
    e.SetBlockSymbols(block);
    Bytes packed;
    e.BeginFile(false);
    e.Encode(data.data(), data.size(), packed);
    e.EndFile(packed);
    EXPECT_GT(e.Counts().tableSets, block < 5000 ? 5u : 1u);
    EXPECT_EQ(Unpack(packed, data.size()), data) << block;
  }
}

// Solid sequences at every level: each file starts with the previous file's match state,
// tables (and, for the priced parse, tree), with each end-of-file marker; later files match
// into earlier ones, and no step of a priced path had to be repaired.
class LzLevelTest : public ::testing::TestWithParam<int> {};

TEST_P(LzLevelTest, SolidSequencesWithEachEndMarker) {
  const int level = GetParam();
  std::vector<Bytes> files = {Words(30000, 2),    {}, Stutter(5000),   {3},        Records(30000),
                              Interleaved(20000), Words(30000, 2),     Random(2000, 18), FarCopies()};
  for (auto end : {LzEncoder::FileEnd::kAuto, LzEncoder::FileEnd::kKeepTables,
                   LzEncoder::FileEnd::kNewTables}) {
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
    u.Init();
    for (size_t i = 0; i < files.size(); i++) {
      io.Next(packed[i]);
      io.out.clear();
      u.SetOutputLimit(files[i].size());
      u.Unpack(LzEncoder::kUnpackVersion, i > 0);
      ASSERT_EQ(io.out, files[i]) << "file " << i;
    }
    // The second copy of the words is one long match after another: almost free.
    EXPECT_LT(packed[6].size(), level <= 3 ? 1000u : 150u);
  }
}

// More than twice the window: positions wrap around the 4 MiB ring in the decoder, and the
// encoder slides its history and moves its tables (and the priced parse's tree, and level 4
// the end of the stretch it does not search) down; matches still reach back across the slide.
TEST_P(LzLevelTest, InputLongerThanTheWindow) {
  const int level = GetParam();
  static const Bytes data = [] {
    Bytes d = Words(200000, 3);
    Bytes r = Random(100000, 19);
    d.insert(d.end(), r.begin(), r.end());
    while (d.size() < (17u << 19)) {
      size_t n = d.size();
      Bytes again(d.begin() + n / 4, d.begin() + n / 4 + 300000);
      d.insert(d.end(), again.begin(), again.end());
      d.push_back(static_cast<uint8_t>(n));
    }
    return d;
  }();
  LzEncoder e(level);
  Bytes packed;
  e.BeginFile(false);
  for (size_t at = 0; at < data.size(); at += 1 << 20)
    e.Encode(data.data() + at, std::min<size_t>(1 << 20, data.size() - at), packed);
  e.EndFile(packed);
  EXPECT_EQ(e.Counts().pathRepairs, 0u);
  EXPECT_LT(packed.size(), data.size() / 20);
  EXPECT_TRUE(Unpack(packed, data.size()) == data);
}

INSTANTIATE_TEST_SUITE_P(Levels, LzLevelTest, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
