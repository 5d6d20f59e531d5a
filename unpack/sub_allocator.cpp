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
  for (; i < 4; i++, units += 1) indexToUnits[i] = static_cast<uint8_t>(units);
  for (units++; i < 8; i++, units += 2) indexToUnits[i] = static_cast<uint8_t>(units);
  for (units++; i < 12; i++, units += 3) indexToUnits[i] = static_cast<uint8_t>(units);
  for (units++; i < kClasses; i++, units += 4) indexToUnits[i] = static_cast<uint8_t>(units);
  for (int k = 1, c = 0; k <= kMaxUnits; k++) {
    if (indexToUnits[c] < k) c++;
    unitsToIndex[k - 1] = static_cast<uint8_t>(c);
  }
}

SubAllocator::~SubAllocator() { stopAllocator(); }

bool SubAllocator::startAllocator(uint32_t megabytes) {
  uint32_t t = megabytes << 20;
  if (t == heapSize) return true;
  stopAllocator();
  uint32_t end = t / kUnitSize * kUnitSize;
  blockSize = size_t(end) + kUnitSize + kTail;
  heap = static_cast<uint8_t*>(systemAllocate(blockSize));
  if (heap == nullptr) {
    FailAllocation();
    return false;
  }
  std::memset(heap + end, 0, kUnitSize + kTail);
  heapEnd = end;
  heapSize = t;
  sentinel = end + kSentinelOffset;
  initAllocator();
  return true;
}

void SubAllocator::stopAllocator() {
  if (heapSize != 0) {
    heapSize = 0;
    PageBlockRelease(heap, blockSize);
    heap = nullptr;
  }
}

void SubAllocator::initAllocator() {
  std::memset(freeLists, 0, sizeof(freeLists));
  textPos = 0;
  uint32_t size2 = kUnitSize * (((heapSize / 8) / kUnitSize) * 7);
  uint32_t size1 = heapSize - size2;
  unitsStart = lowUnit = reserveStart = size1;
  highUnit = lowUnit + size2;
  glueCountdown = 0;
}

size_t SubAllocator::freeCount(int sizeClass) const {
  size_t n = 0;
  for (uint32_t b = freeLists[sizeClass]; b != 0; b = load32(b)) n++;
  return n;
}

uint32_t SubAllocator::allocContext() {
  if (refuse()) return 0;
  if (highUnit != lowUnit) return highUnit -= kUnitSize;
  if (freeLists[0] != 0) return pop(0);
  return allocFallback(0);
}

uint32_t SubAllocator::allocUnits(int units) {
  if (refuse()) return 0;
  int i = unitsToIndex[units - 1];
  if (freeLists[i] != 0) return pop(i);
  uint32_t size = kUnitSize * indexToUnits[i];
  if (lowUnit + size <= highUnit) {
    uint32_t block = lowUnit;
    lowUnit += size;
    return block;
  }
  return allocFallback(i);
}

uint32_t SubAllocator::allocFallback(int sizeClass) {
  if (glueCountdown == 0) {
    glueCountdown = 255;
    mergeFreeBlocks();
    if (freeLists[sizeClass] != 0) return pop(sizeClass);
  }
  for (int j = sizeClass + 1; j < kClasses; j++) {
    if (freeLists[j] != 0) {
      uint32_t block = pop(j);
      splitBlock(block, j, sizeClass);
      return block;
    }
  }
  glueCountdown--;
  uint32_t size = kUnitSize * indexToUnits[sizeClass];
  if (reserveStart > textPos && reserveStart - textPos > size) {
    reserveStart -= size;
    unitsStart -= size;
    return unitsStart;
  }
  return 0;
}

void SubAllocator::splitBlock(uint32_t block, int oldClass, int newClass) {
  int d = indexToUnits[oldClass] - indexToUnits[newClass];
  uint32_t q = block + kUnitSize * indexToUnits[newClass];
  int c = unitsToIndex[d - 1];
  if (indexToUnits[c] != d) {
    c--;
    push(q, c);
    q += kUnitSize * indexToUnits[c];
    d -= indexToUnits[c];
  }
  push(q, unitsToIndex[d - 1]);
}

uint32_t SubAllocator::expandUnits(uint32_t block, int oldUnits) {
  int i0 = unitsToIndex[oldUnits - 1];
  int i1 = unitsToIndex[oldUnits];
  if (i0 == i1) return block;
  uint32_t grown = allocUnits(oldUnits + 1);
  if (grown != 0) {
    std::memcpy(heap + grown, heap + block, kUnitSize * oldUnits);
    push(block, i0);
  }
  return grown;
}

uint32_t SubAllocator::shrinkUnits(uint32_t block, int oldUnits, int newUnits) {
  int i0 = unitsToIndex[oldUnits - 1];
  int i1 = unitsToIndex[newUnits - 1];
  if (i0 == i1) return block;
  if (freeLists[i1] != 0) {
    uint32_t smaller = pop(i1);
    std::memcpy(heap + smaller, heap + block, kUnitSize * newUnits);
    push(block, i0);
    return smaller;
  }
  splitBlock(block, i0, i1);
  return block;
}

void SubAllocator::freeUnits(uint32_t block, int units) { push(block, unitsToIndex[units - 1]); }

// Ring node fields of a free block's first unit while merging.
namespace {
constexpr uint32_t kSizeField = 2;
constexpr uint32_t kNextField = 4;
constexpr uint32_t kPrevField = 8;
}  // namespace

void SubAllocator::mergeFreeBlocks() {
  if (lowUnit != highUnit) heap[lowUnit] = 0;
  const uint32_t s = sentinel;
  store32(s + kNextField, s);
  store32(s + kPrevField, s);
  auto unlink = [this](uint32_t p) {
    uint32_t next = load32(p + kNextField), prev = load32(p + kPrevField);
    store32(prev + kNextField, next);
    store32(next + kPrevField, prev);
  };
  for (int i = 0; i < kClasses; i++) {
    while (freeLists[i] != 0) {
      uint32_t p = pop(i);
      uint32_t first = load32(s + kNextField);
      store32(p + kNextField, first);
      store32(p + kPrevField, s);
      store32(first + kPrevField, p);
      store32(s + kNextField, p);
      store16(p, kStamp);
      store16(p + kSizeField, indexToUnits[i]);
    }
  }
  for (uint32_t p = load32(s + kNextField); p != s; p = load32(p + kNextField)) {
    for (;;) {
      uint32_t size = load16(p + kSizeField);
      uint32_t q = p + kUnitSize * size;
      if (load16(q) != kStamp) break;
      uint32_t qSize = load16(q + kSizeField);
      if (size + qSize >= 0x10000) break;
      unlink(q);
      store16(p + kSizeField, static_cast<uint16_t>(size + qSize));
    }
  }
  for (uint32_t p = load32(s + kNextField); p != s; p = load32(s + kNextField)) {
    unlink(p);
    int size = load16(p + kSizeField);
    for (; size > kMaxUnits; size -= kMaxUnits, p += kMaxUnits * kUnitSize)
      push(p, kClasses - 1);
    int c = unitsToIndex[size - 1];
    if (indexToUnits[c] != size) {
      c--;
      int tail = size - indexToUnits[c];
      push(p + kUnitSize * indexToUnits[c], tail - 1);
    }
    push(p, c);
  }
}
