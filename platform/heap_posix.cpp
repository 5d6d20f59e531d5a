// POSIX heap: the C library's allocator stands in for the process heap.
#include <cstdlib>

#include "platform/heap.h"

void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* HeapTryReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void HeapRelease(void* block) { std::free(block); }
