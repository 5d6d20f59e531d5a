// The heap of the archive fuzz targets: the system half of platform/heap.h (heap_posix.cpp) on
// the C heap, page blocks included, so that AddressSanitizer watches the bounds of the decoder's
// window and tables too (mapped pages have no red zones). Linked before the core library, these
// definitions keep heap_posix.o out of the link; should that file gain another function, the
// link fails with a duplicate symbol rather than quietly mixing the two.
//
// Fresh heap bytes (not page blocks, which are zeroed by contract) are filled with a byte the
// target chooses, so that a target can run twice with two fills and see whether a result
// depends on memory nobody wrote.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/heap.h"

namespace {
uint8_t g_fill = 0xBE;
// Larger blocks are filled only this far: enough for any text a seed holds, and a huge
// allocation asked for by a header is not touched.
constexpr size_t kFillLimit = size_t(1) << 20;

void Fill(void* block, size_t from, size_t to) {
  if (to > kFillLimit) to = kFillLimit;
  if (to > from) std::memset(static_cast<uint8_t*>(block) + from, g_fill, to - from);
}
}  // namespace

void SetFreshHeapFill(uint8_t byte) { g_fill = byte; }

void* HeapTryAllocate(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (block != nullptr) Fill(block, 0, size);
  return block;
}

void* HeapTryReallocate(void* block, size_t size) {
  size_t old = block != nullptr ? malloc_usable_size(block) : 0;
  void* grown = std::realloc(block, size ? size : 1);
  if (grown != nullptr) Fill(grown, old, size);
  return grown;
}

void HeapRelease(void* block) { std::free(block); }
void* PageBlockTryAllocate(size_t size) { return std::calloc(size ? size : 1, 1); }
void PageBlockRelease(void* block, size_t) { std::free(block); }
