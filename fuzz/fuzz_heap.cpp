// The heap of the archive fuzz targets: the system half of platform/heap.h (heap_posix.cpp) on
// the C heap, page blocks included, so that AddressSanitizer watches the bounds of the decoder's
// window and tables too (mapped pages have no red zones). Linked before the core library, these
// definitions keep heap_posix.o out of the link; should that file gain another function, the
// link fails with a duplicate symbol rather than quietly mixing the two.
#include <cstdlib>

#include "platform/heap.h"

void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* HeapTryReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }
void* PageBlockTryAllocate(size_t size) { return std::calloc(size ? size : 1, 1); }
void PageBlockRelease(void* block, size_t) { std::free(block); }
