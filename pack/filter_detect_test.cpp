// Block statistics of the filter choice: the counted entropy of a delta transform is the entropy
// of the bytes the transform writes, and near branches are counted by opcode and operand.
#include "pack/filter_detect.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/filter_transforms.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FilterDetectTest, DeltaEntropyIsThatOfTheDeltaBytes) {
  std::mt19937 rng(5);
  Bytes noise(5003), ramp(5003), zeros(4096, 0);
  for (auto& x : noise) x = static_cast<uint8_t>(rng());
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<uint8_t>(i * 7 + (i % 3) * 50);
  const struct {
    const char* name;
    const Bytes* data;
    size_t size;  // shorter than a width, the width itself, and sizes off the 4-byte lanes
  } kCases[] = {{"noise", &noise, 5003}, {"noise", &noise, 3}, {"ramp", &ramp, 5003},
                {"ramp", &ramp, 12},     {"ramp", &ramp, 31}, {"zeros", &zeros, 4096}};
  for (const auto& c : kCases) {
    for (uint32_t width : {1u, 2u, 3u, 4u, 12u, 32u}) {
      Bytes coded(c.size);
      EncodeDelta(c.data->data(), coded.data(), static_cast<uint32_t>(c.size), width);
      EXPECT_EQ(DeltaEntropyBits(c.data->data(), c.size, width),
                EntropyBits(coded.data(), c.size))
          << c.name << " size " << c.size << " width " << width;
    }
  }
}

TEST(FilterDetectTest, EntropyOfKnownCounts) {
  const Bytes one(100, 9), two = {1, 2, 1, 2, 1, 2, 1, 2, 1};
  EXPECT_EQ(EntropyBits(one.data(), one.size()), 0.0);
  EXPECT_NEAR(EntropyBits(two.data(), 8), 8.0, 1e-9);  // four of each: a bit per byte
}

TEST(FilterDetectTest, NearBranchesNeedASmallOperand) {
  // E8/E9 with an operand whose top byte is 00 or FF count; others, and an opcode too close to
  // the end for its operand, do not.
  const Bytes code = {0xE8, 1, 2, 3, 0x00,   // call
                      0xE9, 1, 2, 3, 0xFF,   // jump
                      0xE8, 1, 2, 3, 0x12,   // far
                      0xE9, 0, 0, 0, 0x80,   // far
                      0xE8, 0xE8, 0, 0, 0, 0x00,  // two calls, the second inside the first
                      0xE8, 0, 0, 0};        // cut off
  NearBranches n = CountNearBranches(code.data(), code.size());
  EXPECT_EQ(n.calls, 3u);
  EXPECT_EQ(n.jumps, 1u);
}

}  // namespace
