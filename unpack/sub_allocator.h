// SubAllocator: the heap of the PPM model. One block whose size the packed stream chooses
// (1 to 256 MiB) holds the text of recent symbols (growing up from the start) and 12-byte units
// for contexts and symbol-state arrays (the top 7/8). Units are handed out in 38 size classes
// with free lists, from a never-used gap between two bump pointers, and, when both are dry, by
// merging free blocks or taking units from the reserve below the units area. Encoder and
// decoder must run out of memory at the same symbol, so every rule here, counted in units, is
// part of the format.
//
// Everything in the heap is addressed by 32-bit offsets from its start (0 = none) on every
// platform, so a context is exactly one unit and a symbol state 6 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class SubAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kClasses = 38;
  static constexpr int kMaxUnits = 128;

  SubAllocator();
  ~SubAllocator();
  SubAllocator(const SubAllocator&) = delete;
  SubAllocator& operator=(const SubAllocator&) = delete;

  // A heap of megabytes (1..256) MiB; the same size as now keeps the heap and its contents.
  // An allocation the system refuses is the fatal out-of-memory path.
  bool StartAllocator(uint32_t megabytes);
  void StopAllocator();
  // Empties the heap: all text and units are free again.
  void InitAllocator();
  bool HasHeap() const { return heapSize != 0; }

  uint32_t AllocContext();          // one unit, or 0
  uint32_t AllocUnits(int units);   // 1..128 units, or 0
  // A block with room for oldUnits + 1 units holding the old contents (0: none, block kept).
  uint32_t ExpandUnits(uint32_t block, int oldUnits);
  uint32_t ShrinkUnits(uint32_t block, int oldUnits, int newUnits);
  void FreeUnits(uint32_t block, int units);

  uint8_t* At(uint32_t offset) const { return heap_ + offset; }

  // Testing aids: the size class of a number of units and the size of a class; the number of
  // blocks on a free list.
  int ClassOf(int units) const { return unitsToIndex_[units - 1]; }
  int UnitsOf(int sizeClass) const { return indexToUnits_[sizeClass]; }
  size_t FreeCount(int sizeClass) const;
  uint32_t GapUnits() const { return (highUnit_ - lowUnit_) / kUnitSize; }
  // Unit requests (contexts, blocks, growth) to grant before refusing one as if the units had
  // run out; negative grants all. Lets tests force the model's restart at any point.
  int64_t refuseAfter = -1;
  // The system allocation of the heap (tests inject failures here).
  static void* (*systemAllocate)(size_t size);

  uint32_t heapSize = 0;   // bytes asked for; 0 while there is no heap
  uint32_t heapEnd = 0;    // (heapSize / 12) * 12: context references above it are invalid
  uint32_t textPos = 0;    // next free byte of the text area
  uint32_t unitsStart = 0; // lower end of the units area

 private:
  // Free blocks keep the next block of their list in their first 4 bytes. While merging, the
  // first unit of a free block holds a 0xFFFF stamp, its size in units and ring links.
  uint32_t Load32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, heap_ + off, 4);
    return v;
  }
  void Store32(uint32_t off, uint32_t v) { std::memcpy(heap_ + off, &v, 4); }
  uint16_t Load16(uint32_t off) const {
    uint16_t v;
    std::memcpy(&v, heap_ + off, 2);
    return v;
  }
  void Store16(uint32_t off, uint16_t v) { std::memcpy(heap_ + off, &v, 2); }

  void Push(uint32_t block, int sizeClass) {
    Store32(block, freeLists_[sizeClass]);
    freeLists_[sizeClass] = block;
  }
  uint32_t Pop(int sizeClass) {
    uint32_t block = freeLists_[sizeClass];
    freeLists_[sizeClass] = Load32(block);
    return block;
  }
  bool Refuse() { return refuseAfter >= 0 && refuseAfter-- == 0; }
  uint32_t AllocFallback(int sizeClass);
  void SplitBlock(uint32_t block, int oldClass, int newClass);
  void MergeFreeBlocks();

  uint8_t* heap_ = nullptr;
  size_t blockSize_ = 0;       // the system block: the heap and its tail
  uint32_t sentinel_ = 0;      // ring head used while merging, past the heap proper
  uint32_t reserveStart_ = 0;  // what the fallback may still take from the reserve ends here
  uint32_t lowUnit_ = 0;       // the never-used gap of the units area: [lowUnit_, highUnit_)
  uint32_t highUnit_ = 0;
  uint32_t freeLists_[kClasses] = {};
  uint8_t indexToUnits_[kClasses];
  uint8_t unitsToIndex_[kMaxUnits];
  uint8_t glueCountdown_ = 0;  // fallbacks left before the next merge; 0: merge at the next
};
