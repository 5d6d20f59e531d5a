/*
 * Splits one system block into a text area that grows up from offset 0 and a units area of 12-byte
 * units above it. Unit requests are served, in turn, from size-class free lists, from a
 * bump-allocated gap, by splitting a larger free block, by an occasional merge of adjacent free
 * blocks, and finally from the reserve between the text and the units. StartAllocator must run
 * before any allocation, and InitAllocator repartitions the block without freeing it. Free-list
 * links, merge stamps and ring links are stored inside the free blocks themselves, addressed by
 * offsets.
 */
#include "unpack/sub_allocator.h"

#include "platform/failure_hook.h"
#include "platform/heap.h"

namespace {
// Past the heap proper: 12 bytes of spare, zeros (so the unit after the last one never looks
// like a stamped free block), the merge ring's sentinel, and room for a whole state array of
// 256 states starting at the last valid context, so that no reference the model accepts can
// reach outside the block.
constexpr uint32_t kSentinelOffset = 16;
constexpr uint32_t kTail = 2048;
constexpr uint16_t kStamp = 0xFFFF;
}  // namespace

// Straight from the system's pages: the model reads the heap at random, and large pages spare
// it most of the address translation misses (and the first-touch faults).
void* (*SubAllocator::systemAllocate)(size_t size) = PageBlockTryAllocate;

SubAllocator::SubAllocator() {
  int i = 0, units = 1;
  for (; i < 4; i++, units += 1) indexToUnits_[i] = static_cast<uint8_t>(units);
  for (units++; i < 8; i++, units += 2) indexToUnits_[i] = static_cast<uint8_t>(units);
  for (units++; i < 12; i++, units += 3) indexToUnits_[i] = static_cast<uint8_t>(units);
  for (units++; i < kClasses; i++, units += 4) indexToUnits_[i] = static_cast<uint8_t>(units);
  for (int k = 1, c = 0; k <= kMaxUnits; k++) {
    if (indexToUnits_[c] < k) c++;
    unitsToIndex_[k - 1] = static_cast<uint8_t>(c);
  }
}

SubAllocator::~SubAllocator() { StopAllocator(); }

bool SubAllocator::StartAllocator(uint32_t megabytes) {
  uint32_t t = megabytes << 20;
  // Returns without InitAllocator, so the model's contents survive a restart at the same size.
  if (t == heapSize) return true;
  StopAllocator();
  // 1 MiB gives 1048572: the heap proper is a whole number of units.
  uint32_t end = t / kUnitSize * kUnitSize;
  blockSize_ = size_t(end) + kUnitSize + kTail;
  heap_ = static_cast<uint8_t*>(systemAllocate(blockSize_));
  if (heap_ == nullptr) {
    FailAllocation();
    return false;
  }
  std::memset(heap_ + end, 0, kUnitSize + kTail);
  heapEnd = end;
  heapSize = t;
  sentinel_ = end + kSentinelOffset;
  InitAllocator();
  return true;
}

void SubAllocator::StopAllocator() {
  if (heapSize != 0) {
    heapSize = 0;
    PageBlockRelease(heap_, blockSize_);
    heap_ = nullptr;
  }
}

void SubAllocator::InitAllocator() {
  std::memset(freeLists_, 0, sizeof(freeLists_));
  textPos = 0;
  // For 1 MiB: 131072 / 12 = 10922, times 7 units of 12 bytes is 917448, which leaves size1 =
  // 131128 for the text and the reserve.
  uint32_t size2 = kUnitSize * (((heapSize / 8) / kUnitSize) * 7);
  uint32_t size1 = heapSize - size2;
  unitsStart = lowUnit_ = reserveStart_ = size1;
  highUnit_ = lowUnit_ + size2;
  glueCountdown_ = 0;
}

size_t SubAllocator::FreeCount(int sizeClass) const {
  size_t n = 0;
  for (uint32_t b = freeLists_[sizeClass]; b != 0; b = Load32(b)) n++;
  return n;
}

uint32_t SubAllocator::AllocContext() {
  if (Refuse()) return 0;
  // Contexts come from the top of the gap and AllocUnits from the bottom, so the gap runs out only
  // when the two pointers meet.
  if (highUnit_ != lowUnit_) return highUnit_ -= kUnitSize;
  if (freeLists_[0] != 0) return Pop(0);
  return AllocFallback(0);
}

uint32_t SubAllocator::AllocUnits(int units) {
  if (Refuse()) return 0;
  // units must be 1..128; the block gets the whole class size.
  int i = unitsToIndex_[units - 1];
  if (freeLists_[i] != 0) return Pop(i);
  uint32_t size = kUnitSize * indexToUnits_[i];
  if (lowUnit_ + size <= highUnit_) {
    uint32_t block = lowUnit_;
    lowUnit_ += size;
    return block;
  }
  return AllocFallback(i);
}

uint32_t SubAllocator::AllocFallback(int sizeClass) {
  // A merge runs on the first fallback, and again once 255 fallbacks have gone past the split
  // step.
  if (glueCountdown_ == 0) {
    glueCountdown_ = 255;
    MergeFreeBlocks();
    if (freeLists_[sizeClass] != 0) return Pop(sizeClass);
  }
  for (int j = sizeClass + 1; j < kClasses; j++) {
    if (freeLists_[j] != 0) {
      uint32_t block = Pop(j);
      SplitBlock(block, j, sizeClass);
      return block;
    }
  }
  glueCountdown_--;
  uint32_t size = kUnitSize * indexToUnits_[sizeClass];
  // The reserve gives units only while strictly more than size bytes lie above textPos, so the
  // units area never reaches the text.
  if (reserveStart_ > textPos && reserveStart_ - textPos > size) {
    reserveStart_ -= size;
    unitsStart -= size;
    return unitsStart;
  }
  return 0;
}

void SubAllocator::SplitBlock(uint32_t block, int oldClass, int newClass) {
  // Shrinking 15 units to 6 leaves d = 9, whose class holds 10 units. The tail therefore goes back
  // as 8 units (class 5) and then 1 unit (class 0).
  int d = indexToUnits_[oldClass] - indexToUnits_[newClass];
  uint32_t q = block + kUnitSize * indexToUnits_[newClass];
  int c = unitsToIndex_[d - 1];
  if (indexToUnits_[c] != d) {
    c--;
    Push(q, c);
    q += kUnitSize * indexToUnits_[c];
    d -= indexToUnits_[c];
  }
  Push(q, unitsToIndex_[d - 1]);
}

uint32_t SubAllocator::ExpandUnits(uint32_t block, int oldUnits) {
  int i0 = unitsToIndex_[oldUnits - 1];
  int i1 = unitsToIndex_[oldUnits];
  // A class already big enough keeps the block in place.
  if (i0 == i1) return block;
  uint32_t grown = AllocUnits(oldUnits + 1);
  if (grown != 0) {
    std::memcpy(heap_ + grown, heap_ + block, kUnitSize * oldUnits);
    // The old block is freed only after its contents are copied. When AllocUnits fails, 0 is
    // returned and the caller keeps the old block.
    Push(block, i0);
  }
  return grown;
}

uint32_t SubAllocator::ShrinkUnits(uint32_t block, int oldUnits, int newUnits) {
  int i0 = unitsToIndex_[oldUnits - 1];
  int i1 = unitsToIndex_[newUnits - 1];
  if (i0 == i1) return block;
  // Moving into a free block of the smaller class is preferred to splitting, which would add more
  // small free blocks.
  if (freeLists_[i1] != 0) {
    uint32_t smaller = Pop(i1);
    std::memcpy(heap_ + smaller, heap_ + block, kUnitSize * newUnits);
    Push(block, i0);
    return smaller;
  }
  SplitBlock(block, i0, i1);
  return block;
}

// units must fall in the same class as when the block was taken, or the block lands on the wrong
// list.
void SubAllocator::FreeUnits(uint32_t block, int units) { Push(block, unitsToIndex_[units - 1]); }

// Ring node fields of a free block's first unit while merging.
namespace {
constexpr uint32_t kSizeField = 2;
constexpr uint32_t kNextField = 4;
constexpr uint32_t kPrevField = 8;
}  // namespace

void SubAllocator::MergeFreeBlocks() {
  // A free block that ends where the gap begins would read the gap's first unit as stamped;
  // clearing one byte breaks any 0xFFFF.
  if (lowUnit_ != highUnit_) heap_[lowUnit_] = 0;
  const uint32_t s = sentinel_;
  Store32(s + kNextField, s);
  Store32(s + kPrevField, s);
  auto unlink = [this](uint32_t p) {
    uint32_t next = Load32(p + kNextField), prev = Load32(p + kPrevField);
    Store32(prev + kNextField, next);
    Store32(next + kPrevField, prev);
  };
  for (int i = 0; i < kClasses; i++) {
    while (freeLists_[i] != 0) {
      uint32_t p = Pop(i);
      uint32_t first = Load32(s + kNextField);
      Store32(p + kNextField, first);
      Store32(p + kPrevField, s);
      Store32(first + kPrevField, p);
      Store32(s + kNextField, p);
      Store16(p, kStamp);
      Store16(p + kSizeField, indexToUnits_[i]);
    }
  }
  for (uint32_t p = Load32(s + kNextField); p != s; p = Load32(p + kNextField)) {
    for (;;) {
      uint32_t size = Load16(p + kSizeField);
      uint32_t q = p + kUnitSize * size;
      if (Load16(q) != kStamp) break;
      uint32_t qSize = Load16(q + kSizeField);
      // Merged sizes must fit the 16-bit size field.
      if (size + qSize >= 0x10000) break;
      unlink(q);
      Store16(p + kSizeField, static_cast<uint16_t>(size + qSize));
    }
  }
  // 240 units go back as 128 and 112. A size between classes drops to the class below it, and the
  // tail, at most 3 units, goes to class tail - 1, because classes 0..3 hold 1..4 units.
  for (uint32_t p = Load32(s + kNextField); p != s; p = Load32(s + kNextField)) {
    unlink(p);
    int size = Load16(p + kSizeField);
    for (; size > kMaxUnits; size -= kMaxUnits, p += kMaxUnits * kUnitSize)
      Push(p, kClasses - 1);
    int c = unitsToIndex_[size - 1];
    if (indexToUnits_[c] != size) {
      c--;
      int tail = size - indexToUnits_[c];
      Push(p + kUnitSize * indexToUnits_[c], tail - 1);
    }
    Push(p, c);
  }
}
