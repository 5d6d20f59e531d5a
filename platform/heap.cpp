// The fatal wrappers of the heap: a failed allocation ends the run through the error reporter.
#include "platform/heap.h"

#include "extract/error_reporter.h"

void* HeapAllocate(size_t size) {
  void* p = HeapTryAllocate(size);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void* HeapReallocate(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  void* p = HeapTryReallocate(block, size);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void* PageBlockAllocate(size_t size) {
  void* p = PageBlockTryAllocate(size);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}
