// The fatal wrappers of the heap: a failed allocation ends the run through the failure hooks.
#include "platform/heap.h"

#include "platform/failure_hook.h"

void* HeapAllocate(size_t size) {
  void* p = HeapTryAllocate(size);
  if (p == nullptr) FailAllocation();
  return p;
}

void* HeapReallocate(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  void* p = HeapTryReallocate(block, size);
  if (p == nullptr) FailAllocation();
  return p;
}

void* PageBlockAllocate(size_t size) {
  void* p = PageBlockTryAllocate(size);
  if (p == nullptr) FailAllocation();
  return p;
}
