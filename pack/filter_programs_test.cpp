// Our standard-filter programs: recognised by length and CRC-32, and, run as byte code by the
// interpreter, equal to the native routines on the same blocks (random blocks, sizes at and
// around the limits, file offsets past 2^32, machine memory carried from run to run).
#include "pack/filter_programs.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/filter_run.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// x86-like bytes: many E8 and E9 opcodes whose operands fall in every range the filter tells
// apart (small positive, near 0x1000000, negative, large).
Bytes CodeLike(std::mt19937& rng, size_t n) {
  Bytes b = RandomBytes(rng, n);
  for (size_t i = 0; i + 5 <= n; i += 3 + rng() % 9) {
    b[i] = rng() % 2 ? 0xE8 : 0xE9;
    static const uint32_t kOperands[] = {0x10, 0xFFFFF0, 0x1000000, 0x7FFFFFFF, 0x80000000,
                                         0xFFFFFFF0, 0xFF000000};
    uint32_t v = rng() % 3 ? kOperands[rng() % 7] + rng() % 64 : static_cast<uint32_t>(rng());
    if (rng() % 2) v = static_cast<uint32_t>(rng() % 0x2000000) - 0x1000000;
    Store32(&b[i + 1], v);
  }
  return b;
}

// IA-64-like bundles: templates 0x10..0x1F mostly, and slots whose opcode field is 5.
Bytes BundleLike(std::mt19937& rng, size_t n) {
  Bytes b = RandomBytes(rng, n);
  for (size_t p = 0; p + 16 <= n; p += 16) {
    b[p] = static_cast<uint8_t>((b[p] & 0xE0) | (rng() % 4 ? 0x10 + rng() % 16 : rng() % 16));
    for (uint32_t s = 0; s < 3; s++) {
      if (rng() % 4 == 0) continue;
      uint32_t bit = 5 + 41 * s + 37;
      uint32_t byte = p + bit / 8;
      if (byte + 1 >= n) continue;
      uint32_t w = b[byte] | (b[byte + 1] << 8);
      w = (w & ~(0xFu << (bit % 8))) | (5u << (bit % 8));
      b[byte] = static_cast<uint8_t>(w);
      b[byte + 1] = static_cast<uint8_t>(w >> 8);
    }
  }
  return b;
}

struct Params {
  uint32_t channels = 0;
  uint32_t lineBytes = 0;
  uint32_t firstTriple = 0;
};

// Runs a series of blocks through two machines, one running the native routine and one our
// byte code, and compares every output.
void ExpectSameOutputs(StandardFilter type, const std::vector<Bytes>& blocks,
                       const std::vector<Params>& params, const std::vector<uint64_t>& written) {
  const Bytes& code = StandardFilterCode(type);
  FilterVM native, interpreted;
  InitTestMachine(native, true);
  InitTestMachine(interpreted, false);
  for (size_t i = 0; i < blocks.size(); i++) {
    const Params& p = params[i % params.size()];
    uint64_t w = written[i % written.size()];
    FilterRegisters regs = RecordRegisters(type, static_cast<uint32_t>(blocks[i].size()),
                                           p.channels, p.lineBytes, p.firstTriple);
    FilterRunResult a = RunFilterCode(native, code, blocks[i], regs, w, static_cast<uint32_t>(i));
    FilterRunResult b =
        RunFilterCode(interpreted, code, blocks[i], regs, w, static_cast<uint32_t>(i));
    ASSERT_EQ(a.outputPos, b.outputPos) << StandardFilterDetails(type).name << " block " << i
                                        << " size " << blocks[i].size();
    ASSERT_TRUE(a.output == b.output) << StandardFilterDetails(type).name << " block " << i
                                      << " size " << blocks[i].size();
  }
}

TEST(FilterProgramsTest, RecognisedByLengthAndCrc) {
  for (const StandardFilterInfo& f : kStandardFilters) {
    const Bytes& code = StandardFilterCode(f.type);
    EXPECT_EQ(code.size(), f.codeLength) << f.name;
    EXPECT_EQ(StandardFilterType(code.data(), static_cast<uint32_t>(code.size())), f.type)
        << f.name;
    // The check byte holds, so a decoder that does not know the filter runs the program.
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); i++) x ^= code[i];
    EXPECT_EQ(code[0], x) << f.name;
  }
}

// Block sizes around the limits and the short blocks the loops treat specially.
std::vector<size_t> EdgeSizes(uint32_t limit) {
  return {0, 1, 2, 3, 4, 5, 6, 16, 21, 22, 23, 37, 38, 1000, limit - 2, limit - 1, limit,
          limit + 1};
}

TEST(FilterProgramsTest, CallFiltersMatchNative) {
  std::mt19937 rng(5);
  for (StandardFilter type : {StandardFilter::kE8Call, StandardFilter::kE8E9CallJump}) {
    std::vector<Bytes> blocks;
    for (size_t n : EdgeSizes(StandardFilterDetails(type).sizeLimit))
      blocks.push_back(CodeLike(rng, n));
    for (int i = 0; i < 20; i++) blocks.push_back(CodeLike(rng, rng() % 5000));
    // File offsets from 0 to past 2^32: the operand's position is taken modulo 2^32.
    std::vector<uint64_t> written = {0, 12345, 0x7FFFFFF0, 0xFFFFFFF0, 0x100000010ull,
                                     0x2FFFFFF00ull};
    ExpectSameOutputs(type, blocks, {Params()}, written);
  }
}

TEST(FilterProgramsTest, Ia64MatchesNative) {
  std::mt19937 rng(6);
  std::vector<Bytes> blocks;
  for (size_t n : EdgeSizes(0x3C000)) blocks.push_back(BundleLike(rng, n));
  for (int i = 0; i < 20; i++) blocks.push_back(BundleLike(rng, rng() % 3000));
  ExpectSameOutputs(StandardFilter::kIa64Branch, blocks, {Params()},
                    {0, 0x1230, 0xFFFFFFF0, 0x1000000010ull});
}

// Smooth samples with noise: the adaptive weights move.
Bytes SampleLike(std::mt19937& rng, size_t n, uint32_t channels) {
  Bytes b(n);
  int v = 0;
  for (size_t i = 0; i < n; i++) {
    if (i % (channels ? channels : 1) == 0) v += static_cast<int>(rng() % 21) - 10;
    b[i] = static_cast<uint8_t>(v + static_cast<int>(rng() % 5) + static_cast<int>(i % 7) * 3);
  }
  return b;
}

TEST(FilterProgramsTest, DeltaAndAudioMatchNative) {
  std::mt19937 rng(7);
  for (StandardFilter type : {StandardFilter::kDelta, StandardFilter::kAudio}) {
    // Channel counts up to past the block's length; 0 and negative counts do nothing.
    std::vector<Params> params;
    for (uint32_t c : {1u, 2u, 3u, 4u, 7u, 16u, 33u, 3000u, 0u, 0x80000000u}) {
      Params p;
      p.channels = c;
      params.push_back(p);
    }
    std::vector<Bytes> blocks;
    for (size_t n : EdgeSizes(0x1E000)) blocks.push_back(SampleLike(rng, n, 4));
    for (int i = 0; i < 20; i++) blocks.push_back(SampleLike(rng, rng() % 4000, 2));
    for (int i = 0; i < 5; i++) blocks.push_back(RandomBytes(rng, rng() % 4000));
    ExpectSameOutputs(type, blocks, params, {0});
  }
}

TEST(FilterProgramsTest, RgbImageMatchesNative) {
  std::mt19937 rng(8);
  // Lines of 1 to 500 pixels, a first triple at 0..2 or beyond the block, a negative one.
  std::vector<Params> params;
  for (uint32_t line : {3u, 6u, 12u, 30u, 300u, 1500u}) {
    for (uint32_t first : {0u, 1u, 2u, 5000u, 0xFFFFFFFEu}) {
      Params p;
      p.lineBytes = line;
      p.firstTriple = first;
      params.push_back(p);
    }
  }
  std::vector<Bytes> blocks;
  for (size_t n : EdgeSizes(0x1E000)) blocks.push_back(SampleLike(rng, n, 3));
  for (int i = 0; i < 60; i++) blocks.push_back(SampleLike(rng, rng() % 6000, 3));
  ExpectSameOutputs(StandardFilter::kRgbImage, blocks, params, {0});
}

TEST(FilterProgramsTest, UpperCaseMatchesNative) {
  std::mt19937 rng(9);
  auto escaped = [&rng](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = rng() % 3 == 0 ? 2 : static_cast<uint8_t>('a' + rng() % 26);
    if (n > 0 && rng() % 2) b[n - 1] = 2;  // a final escape takes the byte past the block
    return b;
  };
  std::vector<Bytes> blocks;
  for (size_t n : EdgeSizes(0x1E000)) blocks.push_back(escaped(n));
  for (int i = 0; i < 20; i++) blocks.push_back(escaped(rng() % 3000));
  ExpectSameOutputs(StandardFilter::kUpperCase, blocks, {Params()}, {0});
}

}  // namespace
