// Windows heap: every block lives on the process heap.
#include "platform/heap.h"

#include <windows.h>

#include "extract/error_reporter.h"

void* HeapTryAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapAllocate(size_t size) {
  void* p = HeapTryAllocate(size);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void* HeapReallocate(void* block, size_t size) {
  if (block == nullptr) return HeapAllocate(size);
  void* p = HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
  if (p == nullptr) Errors().OutOfMemory();
  return p;
}

void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
