// The block writer alone, fed items made by hand rather than by a parser: whatever blocks it is
// given, the decoder must rebuild the bytes the items describe. The cases lead it to each of its
// choices: new tables sent whole or as differences, the previous tables kept, and runs of far
// matches whose low distance bits repeat (the repeat symbol must not reach past a block).
#include "pack/lz_block_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/lz_test_stream.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Block = std::vector<LzItem>;

// What the decoder must produce from the items: literals appended, matches copied from behind.
void Apply(const Block& items, Bytes& out) {
  for (const LzItem& item : items) {
    if (item.symbol < 256) {
      out.push_back(static_cast<uint8_t>(item.symbol));
      continue;
    }
    for (uint32_t i = 0; i < item.length; i++) out.push_back(out[out.size() - item.distance]);
  }
}

Block Literals(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Block b;
  for (size_t i = 0; i < n; i++) b.emplace_back(0, 0, static_cast<uint16_t>(rng() % 256));
  return b;
}
// Far long matches (low bits sent apart) at distances whose low four bits are all `low` when
// sameLow, else varied; lengths vary so the length table is used too.
Block FarMatches(size_t n, bool sameLow, uint32_t low) {
  Block b;
  for (size_t i = 0; i < n; i++) {
    uint32_t v = 1024 + 16 * static_cast<uint32_t>(i % 37) + (sameLow ? low : (i * 7) % 16);
    b.emplace_back(v + 1, static_cast<uint16_t>(4 + i % 9), lz::kLongMatch);
  }
  return b;
}
Block ShortMatches(size_t n) {
  Block b;
  for (size_t i = 0; i < n; i++)
    b.emplace_back(1 + static_cast<uint32_t>(i * 13 % 256), 2, lz::kShortMatch);
  return b;
}
Block Join(std::initializer_list<Block> parts) {
  Block all;
  for (const Block& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(LzBlockWriterTest, DecoderRebuildsTheItemsOfEveryBlock) {
  const Block history = Literals(2000, 1);
  const struct {
    const char* name;
    std::vector<Block> blocks;  // after the history block
  } cases[] = {
      {"one run of equal low bits", {FarMatches(40, true, 5)}},
      {"a run that would cross into the next block",
       {FarMatches(10, true, 3), FarMatches(30, true, 3)}},
      {"the same statistics again: tables kept",
       {FarMatches(50, false, 0), FarMatches(50, false, 0)}},
      {"other statistics: new tables",
       {FarMatches(60, false, 0), Join({Literals(500, 2), ShortMatches(80)})}},
      {"short matches and literals between far ones",
       {Join({ShortMatches(20), FarMatches(20, true, 9), Literals(30, 3),
              FarMatches(20, true, 9)})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LzBlockWriter writer;
    writer.Reset();
    LzSymbolCounts counts;
    Bytes packed, expected;
    std::vector<Block> blocks = {history};
    blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
    for (Block& block : blocks) {
      Apply(block, expected);
      writer.WriteBlock(block, {}, counts);
      writer.Drain(packed);
    }
    writer.EndFile(true);
    writer.Drain(packed);

    MemoryUnpackStream io(packed);
    Unpacker u(io);
    u.Init();
    u.SetOutputLimit(expected.size());
    u.Unpack(29, false);
    EXPECT_EQ(io.out, expected);
    EXPECT_GE(counts.tableSets, 1u);
  }
}

TEST(LzBlockWriterTest, RepeatSymbolOnlyForWholeRunsInsideABlock) {
  // Sixteen far matches after the first, all with its low bits: one repeat symbol covers them.
  // Fifteen are too few.
  const struct {
    size_t matches;
    uint64_t repeats;
  } cases[] = {{17, 1}, {16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matches);
    LzBlockWriter writer;
    writer.Reset();
    LzSymbolCounts counts;
    Block history = Literals(2000, 1);
    Block run = FarMatches(c.matches, true, 7);
    writer.WriteBlock(history, {}, counts);
    writer.WriteBlock(run, {}, counts);
    EXPECT_EQ(counts.lowRepeats, c.repeats);
  }
}

}  // namespace
