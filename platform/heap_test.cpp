// Page blocks: zeroed on arrival and wholly usable, from a single page to blocks past the
// large-page size (whose head and tail are trimmed after aligning).
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PageBlockTest, BlocksAreZeroedAndWritableToTheirLastByte) {
  const size_t sizes[] = {1, 4096, 100000, (size_t(2) << 20) + 1, size_t(4) << 20};
  for (size_t size : sizes) {
    uint8_t* block = static_cast<uint8_t*>(PageBlockAllocate(size));
    ASSERT_NE(block, nullptr) << size;
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 997) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u) << size;
    EXPECT_EQ(block[size - 1], 0) << size;
    block[0] = 1;
    block[size - 1] = 2;
    EXPECT_EQ(block[size - 1], 2) << size;
    PageBlockRelease(block, size);
  }
  PageBlockRelease(nullptr, 10);  // ignored
}

TEST(PageBlockTest, AFreshBlockAfterAReleaseIsZeroedAgain) {
  const size_t size = size_t(4) << 20;
  for (int round = 0; round < 3; round++) {
    uint8_t* block = static_cast<uint8_t*>(PageBlockAllocate(size));
    EXPECT_EQ(block[12345], 0);
    EXPECT_EQ(block[size / 2], 0);
    for (size_t i = 0; i < size; i += 4096) block[i] = 0xAA;
    block[12345] = 0xBB;
    PageBlockRelease(block, size);
  }
}

}  // namespace
