// Long runs and long repeats through the encoder at every level, LZ alone and with the automatic
// choice of coder: the positions inside them are skipped or taken in cheaply, which must leave
// every stream decodable, the same however the input is split, and small.
#include <gtest/gtest.h>

#include <string>

#include "pack/entry_packer.h"
#include "pack/lz_encoder.h"
#include "tests/support/lz_samples.h"
#include "tests/support/lz_test_stream.h"
#include "tests/support/sample_files.h"
#include "unpack/lz_tables.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lz_sample::Random;
using sample::Words;

Bytes Pattern(const std::string& period, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(period[i % period.size()]);
  return b;
}
Bytes Cycle(const Bytes& period, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = period[i % period.size()];
  return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

struct RunCase {
  const char* name;
  Bytes data;
  size_t maxPacked;  // what a run costs: a few bytes per longest match, plus its first period
};
const std::vector<RunCase>& Cases() {
  static const std::vector<RunCase> cases = [] {
    const Bytes block = Random(0x10000, 31);
    std::string period63(63, 'x'), period64(64, 'y'), period65(65, 'z');
    for (size_t i = 0; i < 65; i++) period65[i] = static_cast<char>('a' + i * 7 % 26);
    for (size_t i = 0; i < 63; i++) period63[i] = static_cast<char>('a' + i * 5 % 26);
    for (size_t i = 0; i < 64; i++) period64[i] = static_cast<char>('a' + i * 3 % 26);
    return std::vector<RunCase>{
        {"zeros", Bytes(300000, 0), 3000},
        {"period ab", Pattern("ab", 200000), 2000},
        // Periods just below, at and above what counts as a run.
        {"period 63", Pattern(period63, 100000), 1500},
        {"period 64", Pattern(period64, 100000), 1500},
        {"period 65", Pattern(period65, 100000), 1500},
        {"repeated 64 KiB block", Join({Cycle(block, 4 * 0x10000), Bytes(10, 7)}), 0x10000 + 5000},
        // Runs between other data, and one that is the file's last bytes (the end of the last
        // block, inside the look-ahead kept back from the parse).
        {"text, run, text, run at the end",
         Join({Words(20000, 4), Bytes(50000, ' '), Words(20000, 5), Bytes(30000, 0)}), 30000},
        // From near the start to past the window and past the first slide of the history.
        {"run across the window and the slide",
         Join({Random(5000, 8), Bytes(2 * lz::kWindowSize + 100000, 0), Random(5000, 9),
               Pattern("abc", 50000)}),
         60000},
    };
  }();
  return cases;
}

Bytes PackLz(int level, const Bytes& data, size_t piece, size_t blockSymbols) {
  LzEncoder e(level);
  if (blockSymbols) e.SetBlockSymbols(blockSymbols);
  Bytes out;
  e.BeginFile(false);
  for (size_t at = 0; at < data.size(); at += piece)
    e.Encode(data.data() + at, std::min(piece, data.size() - at), out);
  e.EndFile(out);
  return out;
}

Bytes Unpack(const Bytes& packed, size_t size) {
  MemoryUnpackStream io(packed);
  Unpacker u(io);
  u.Init();
  u.SetOutputLimit(size);
  u.Unpack(LzEncoder::kUnpackVersion, false);
  return io.out;
}

class LongRunsTest : public ::testing::TestWithParam<int> {};

TEST_P(LongRunsTest, LzRoundTripsAndStaysSmall) {
  const int level = GetParam();
  for (const RunCase& c : Cases()) {
    Bytes packed = PackLz(level, c.data, c.data.size() + 1, 0);
    EXPECT_LE(packed.size(), c.maxPacked) << c.name;
    EXPECT_TRUE(Unpack(packed, c.data.size()) == c.data) << c.name;
    // In pieces that end inside runs, the same stream.
    EXPECT_TRUE(PackLz(level, c.data, 100003, 0) == packed) << c.name;
  }
}

// Blocks of few symbols end inside runs, and the next block starts in one.
TEST_P(LongRunsTest, RunsAcrossBlockEnds) {
  const int level = GetParam();
  for (const RunCase& c : Cases()) {
    if (c.data.size() > 1000000) continue;  // the slide is covered above
    Bytes packed = PackLz(level, c.data, c.data.size() + 1, 50);
    EXPECT_TRUE(Unpack(packed, c.data.size()) == c.data) << c.name;
  }
}

TEST_P(LongRunsTest, AutoRoundTripsAndStaysSmall) {
  const int level = GetParam();
  for (const RunCase& c : Cases()) {
    EntryPacker packer(PackMethod::kAuto, level, false, "");
    PackedEntry e = packer.Pack(c.data);
    EXPECT_LE(e.data.size(), c.maxPacked + c.maxPacked / 4) << c.name;
    EXPECT_TRUE(Unpack(e.data, c.data.size()) == c.data) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LongRunsTest, ::testing::Range(1, 6));

}  // namespace
