// The PPM heap's allocator: its layout, size classes, splitting and merging of free blocks, the
// reserve below the units area, and a long random run checked against a plain list of the
// blocks handed out (no overlap, all inside the units area, contents kept by growth and
// shrinking). A heap the system refuses ends on the out-of-memory path.
#include "unpack/sub_allocator.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "report/error_reporter.h"

namespace {

constexpr uint32_t kUnit = SubAllocator::kUnitSize;

TEST(SubAllocatorTest, OneMegabyteLaysOutTextReserveAndUnits) {
  SubAllocator a;
  EXPECT_FALSE(a.HasHeap());
  ASSERT_TRUE(a.StartAllocator(1));
  EXPECT_EQ(a.heapSize, 1048576u);
  EXPECT_EQ(a.heapEnd, 1048572u);
  EXPECT_EQ(a.textPos, 0u);
  EXPECT_EQ(a.unitsStart, 131128u);  // the units area holds 12 * 10922 * 7 = 917448 bytes
  EXPECT_EQ(a.GapUnits(), 917448u / kUnit);
  // The same size again keeps the heap.
  uint8_t* heap = a.At(0);
  a.At(100)[0] = 0x5A;
  ASSERT_TRUE(a.StartAllocator(1));
  EXPECT_EQ(a.At(0), heap);
  EXPECT_EQ(a.At(100)[0], 0x5A);
  a.StopAllocator();
  EXPECT_FALSE(a.HasHeap());
}

TEST(SubAllocatorTest, SizeClasses) {
  SubAllocator a;
  const int sizes[38] = {1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21, 24, 28,
                         32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80,
                         84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
  for (int c = 0; c < 38; c++) EXPECT_EQ(a.UnitsOf(c), sizes[c]) << c;
  const struct {
    int units, sizeClass;
  } cases[] = {{1, 0}, {4, 3}, {5, 4}, {7, 5}, {13, 8}, {16, 9}, {25, 12}, {29, 13}, {128, 37}};
  for (const auto& c : cases) EXPECT_EQ(a.ClassOf(c.units), c.sizeClass) << c.units;
}

TEST(SubAllocatorTest, ShrinkingSplitsTheTailIntoClassSizedBlocks) {
  SubAllocator a;
  ASSERT_TRUE(a.StartAllocator(1));
  uint32_t b = a.AllocUnits(15);
  ASSERT_NE(b, 0u);
  // No 6-unit block is free: the block stays and its 9-unit tail goes back as 8 + 1 units.
  EXPECT_EQ(a.ShrinkUnits(b, 15, 6), b);
  EXPECT_EQ(a.FreeCount(5), 1u);
  EXPECT_EQ(a.FreeCount(0), 1u);
  EXPECT_EQ(a.AllocUnits(8), b + 6 * kUnit);
  EXPECT_EQ(a.AllocUnits(1), b + 14 * kUnit);
  // Growth within the class keeps the block; across classes it moves and frees the old one.
  uint32_t c = a.AllocUnits(5);  // class of 6 units
  EXPECT_EQ(a.ExpandUnits(c, 5), c);
  std::memset(a.At(c), 0x77, 6 * kUnit);
  uint32_t d = a.ExpandUnits(c, 6);
  ASSERT_NE(d, c);
  EXPECT_EQ(a.At(d)[6 * kUnit - 1], 0x77);
  EXPECT_EQ(a.FreeCount(a.ClassOf(6)), 1u);
  // Shrinking into a class with a free block moves there.
  EXPECT_EQ(a.ShrinkUnits(d, 7, 5), c);
  EXPECT_EQ(a.At(c)[5 * kUnit - 1], 0x77);
}

// Fills the never-used gap with contexts, so that the next request of an empty class falls back.
void FillGap(SubAllocator& a) {
  while (a.GapUnits() > 0) ASSERT_NE(a.AllocContext(), 0u);
}

TEST(SubAllocatorTest, TheFirstFallbackMergesAdjacentFreeBlocks) {
  const struct {
    std::vector<int> freed;  // adjacent blocks, in address order
    std::map<int, size_t> lists;  // class -> free blocks after the merge
  } cases[] = {
      {{4, 4}, {{5, 1}}},                  // 8 units
      {{1, 1, 1}, {{2, 1}}},               // 3 units
      {{6, 1}, {{4, 1}, {0, 1}}},          // 7 units: 6 and a tail of 1
      {{128, 4}, {{37, 1}, {3, 1}}},       // past the largest class: 128 and 4
      {{120, 120}, {{37, 1}, {33, 1}}},    // 240: 128 and 112
  };
  for (const auto& c : cases) {
    SubAllocator a;
    ASSERT_TRUE(a.StartAllocator(1));
    std::vector<uint32_t> blocks;
    for (int units : c.freed) blocks.push_back(a.AllocUnits(units));
    FillGap(a);
    for (size_t i = 0; i < blocks.size(); i++) a.FreeUnits(blocks[i], c.freed[i]);
    // 128 units: no list holds that many until merged, so the merge runs and then the
    // reserve below the units area gives the block.
    uint32_t unitsStart = a.unitsStart;
    uint32_t got = a.AllocUnits(128);
    bool merged128 = c.lists.count(37) != 0;
    if (!merged128) {
      EXPECT_EQ(got, unitsStart - 128 * kUnit);
      EXPECT_EQ(a.unitsStart, got);
    }
    for (int k = 0; k < SubAllocator::kClasses; k++) {
      size_t want = c.lists.count(k) ? c.lists.at(k) : 0;
      if (merged128 && k == 37) want--;  // the request took it
      EXPECT_EQ(a.FreeCount(k), want) << "class " << k << " case " << c.freed.size();
    }
  }
}

TEST(SubAllocatorTest, ARandomRunMatchesAPlainListOfBlocks) {
  SubAllocator a;
  ASSERT_TRUE(a.StartAllocator(1));
  std::mt19937 rng(12345);
  std::map<uint32_t, int> live;  // block -> units
  std::map<uint32_t, uint8_t> fill;
  auto check = [&](uint32_t b, int units) {
    ASSERT_GE(b, a.unitsStart);
    ASSERT_LE(b + units * kUnit, a.heapSize);
    auto next = live.lower_bound(b);
    if (next != live.end()) {
      ASSERT_GE(next->first, b + units * kUnit);
    }
    if (next != live.begin()) {
      auto prev = std::prev(next);
      ASSERT_LE(prev->first + prev->second * kUnit, b);
    }
  };
  auto contentOk = [&](uint32_t b, int units, uint8_t v) {
    for (uint32_t i = 0; i < units * kUnit; i += 5)
      if (a.At(b)[i] != v) return false;
    return true;
  };
  int refusals = 0;
  for (int step = 0; step < 60000; step++) {
    uint32_t r = rng() % 100;
    if (r < 45 || live.empty()) {
      int units = r < 20 ? 1 : 1 + static_cast<int>(rng() % 128);
      uint32_t b = units == 1 && r < 10 ? a.AllocContext() : a.AllocUnits(units);
      if (b == 0) {
        refusals++;
        continue;
      }
      check(b, units);
      live[b] = units;
      fill[b] = static_cast<uint8_t>(rng());
      std::memset(a.At(b), fill[b], units * kUnit);
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      uint32_t b = it->first;
      int units = it->second;
      uint8_t v = fill[b];
      ASSERT_TRUE(contentOk(b, units, v)) << step;
      live.erase(it);
      fill.erase(b);
      if (r < 75) {
        a.FreeUnits(b, units);
      } else if (r < 88 && units < 128) {
        uint32_t n = a.ExpandUnits(b, units);
        if (n == 0) {
          live[b] = units;  // kept as it was
          fill[b] = v;
          continue;
        }
        ASSERT_TRUE(contentOk(n, units, v)) << step;
        check(n, units + 1);
        live[n] = units + 1;
        fill[n] = v;
        std::memset(a.At(n), v, (units + 1) * kUnit);
      } else {
        int smaller = 1 + static_cast<int>(rng() % units);
        uint32_t n = a.ShrinkUnits(b, units, smaller);
        ASSERT_TRUE(contentOk(n, smaller, v)) << step;
        check(n, smaller);
        live[n] = smaller;
        fill[n] = v;
      }
    }
  }
  EXPECT_GT(refusals, 0);  // the run reached the end of the heap and went on
  EXPECT_LT(a.unitsStart, 131128u);  // and took units from the reserve
}

TEST(SubAllocatorTest, AHeapTheSystemRefusesEndsAsOutOfMemory) {
  InstallErrorReporter();
  auto saved = SubAllocator::systemAllocate;
  SubAllocator::systemAllocate = [](size_t) -> void* { return nullptr; };
  SubAllocator a;
  int code = -1;
  try {
    a.StartAllocator(256);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  SubAllocator::systemAllocate = saved;
  EXPECT_EQ(code, kExitMemory);
  EXPECT_FALSE(a.HasHeap());
}

}  // namespace
