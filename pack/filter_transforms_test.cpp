// The encoder's transforms against the decoder's routines: every transformed block comes back
// as it was, for random blocks and the parameters each filter takes.
#include "pack/filter_transforms.h"

#include <gtest/gtest.h>

#include <random>

#include "pack/filter_programs.h"
#include "tests/support/filter_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that climb by one per position within each period, drift by -4..4 at each period's start
// and carry 0..2 of noise, so bytes one period apart differ little, the shape Delta and Audio with
// channels = period expect.
Bytes Smooth(std::mt19937& rng, size_t n, uint32_t period) {
  Bytes b(n);
  int v = 128;
  for (size_t i = 0; i < n; i++) {
    if (i % period == 0) v += static_cast<int>(rng() % 9) - 4;
    b[i] = static_cast<uint8_t>(v + static_cast<int>(rng() % 3) + static_cast<int>(i % period));
  }
  return b;
}

// Decodes a transformed block with the native routine, as a record for it would.
Bytes Decode(StandardFilter type, const Bytes& block, const FilterRegisters& regs,
             uint64_t written = 0) {
  // written is the decoder's written count, which the call filter takes as the block's file
  // offset.
  FilterVM vm;
  InitTestMachine(vm, true);
  return RunFilterCode(vm, StandardFilterCode(type), block, regs, written).output;
}

TEST(FilterTransformsTest, CallsComeBack) {
  std::mt19937 rng(21);
  // Offsets at the start, inside the range, just below 2^31, at 2^31 where EncodeCalls may give
  // up, and near the 2^32 wrap.
  for (uint32_t offset : {0u, 1000u, 0x7FFFF000u, 0x80000000u, 0xFFFFFF00u}) {
    for (bool jumps : {false, true}) {
      Bytes original(5000);
      for (auto& x : original) x = static_cast<uint8_t>(rng());
      // Every 1 to 20 bytes an E8 or E9 gets a relative target within ±0x1800000; with jumps off,
      // E9 operands must come back untouched. A later opcode may land inside an earlier operand.
      for (size_t i = 0; i + 5 < original.size(); i += 1 + rng() % 20) {
        original[i] = rng() % 2 ? 0xE8 : 0xE9;
        int32_t target = static_cast<int32_t>(rng() % 0x3000000) - 0x1800000;
        Store32(&original[i + 1], static_cast<uint32_t>(target));
      }
      Bytes block = original;
      StandardFilter type = jumps ? StandardFilter::kE8E9CallJump : StandardFilter::kE8Call;
      if (!EncodeCalls(block.data(), static_cast<uint32_t>(block.size()), offset, jumps)) {
        // Only file offsets of 2^31 and more leave operands without an encoding.
        EXPECT_GE(offset, 0x80000000u);
        continue;
      }
      // The block must have changed, so a transform that did nothing cannot pass.
      EXPECT_NE(block, original);
      EXPECT_EQ(Decode(type, block, RecordRegisters(type, 5000, 0), offset), original) << offset;
    }
  }
}

TEST(FilterTransformsTest, DeltaAudioAndImagesComeBack) {
  std::mt19937 rng(22);
  // Sizes from one byte upwards; with 1 and 5 bytes some of the channel counts below exceed the
  // block, leaving channels with no bytes.
  for (size_t n : {1, 5, 100, 4096, 0x1E000 - 1}) {
    for (uint32_t channels : {1u, 2u, 3u, 4u, 6u, 33u}) {
      Bytes original = Smooth(rng, n, channels);
      Bytes coded(n);
      EncodeDelta(original.data(), coded.data(), static_cast<uint32_t>(n), channels);
      EXPECT_EQ(Decode(StandardFilter::kDelta, coded,
                       RecordRegisters(StandardFilter::kDelta, static_cast<uint32_t>(n), channels)),
                original)
          << n << " " << channels;
      EncodeAudio(original.data(), coded.data(), static_cast<uint32_t>(n), channels);
      EXPECT_EQ(Decode(StandardFilter::kAudio, coded,
                       RecordRegisters(StandardFilter::kAudio, static_cast<uint32_t>(n), channels)),
                original)
          << n << " " << channels;
    }
    // Line widths of one pixel, four pixels and a hundred, each with the three places where the
    // green steps can start.
    for (uint32_t line : {3u, 12u, 300u}) {
      for (uint32_t first : {0u, 1u, 2u}) {
        Bytes original = Smooth(rng, n, 3);
        Bytes coded(n);
        EncodeRgb(original.data(), coded.data(), static_cast<uint32_t>(n), line, first);
        FilterRegisters regs =
            RecordRegisters(StandardFilter::kRgbImage, static_cast<uint32_t>(n), 0, line, first);
        EXPECT_EQ(Decode(StandardFilter::kRgbImage, coded, regs), original)
            << n << " " << line << " " << first;
      }
    }
  }
}

}  // namespace
