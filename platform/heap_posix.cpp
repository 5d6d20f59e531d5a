// POSIX heap: the C library's allocator stands in for the process heap.
#include "platform/heap.h"

#include <cstdlib>

#include "extract/error_reporter.h"

void* HeapTryAllocate(size_t size) { return std::malloc(size ? size : 1); }

void* HeapAllocate(size_t size) {
  void* p = HeapTryAllocate(size);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void* HeapReallocate(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  void* p = std::realloc(block, size ? size : 1);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void HeapRelease(void* block) { std::free(block); }
