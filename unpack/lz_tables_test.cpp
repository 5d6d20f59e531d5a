// The fixed slot tables against the rules they come from.
#include "unpack/lz_tables.h"

#include <gtest/gtest.h>

namespace {

// The distance slots rebuilt from their definition: 4 slots without extra bits, 2 for each of
// 1..15 bits, 14 with 16 bits, none with 17, 12 with 18; each base follows the one before.
TEST(LzTablesTest, DistanceSlotsFollowTheirDefinition) {
  const int slotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  uint32_t base = 0;
  int slot = 0;
  for (int bits = 0; bits < 19; bits++)
    for (int k = 0; k < slotsPerBits[bits]; k++, slot++) {
      ASSERT_LT(slot, 60);
      EXPECT_EQ(lz::kDistanceBase[slot], base) << slot;
      EXPECT_EQ(lz::kDistanceBits[slot], bits) << slot;
      base += 1u << bits;
    }
  EXPECT_EQ(slot, 60);
  EXPECT_EQ(base, lz::kWindowSize);
  EXPECT_EQ(lz::kDistanceBase[34], 131072u);
  EXPECT_EQ(lz::kDistanceBase[47], 983040u);
  EXPECT_EQ(lz::kDistanceBase[59], 3932160u);
  // Length slots: each base follows the one before; the longest is 224 + 31.
  for (int k = 1; k < 28; k++)
    EXPECT_EQ(lz::kLengthBase[k], lz::kLengthBase[k - 1] + (1 << lz::kLengthBits[k - 1])) << k;
  EXPECT_EQ(lz::kLengthBase[27] + (1 << lz::kLengthBits[27]) - 1, 255);
}

}  // namespace
