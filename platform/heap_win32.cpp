// Windows heap: every block lives on the process heap.
#include <windows.h>

#include "platform/heap.h"

void* HeapTryAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapTryReallocate(void* block, size_t size) {
  return HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}

void HeapRelease(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
